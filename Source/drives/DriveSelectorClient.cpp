#include "drives/DriveSelectorClient.h"

#include "drives/Drives.h"

int DriveSelectorClient::GetFileList(int kind, const char* code, const char* folderId, String& authText,
    Array<FolderEntry>& out)
{
    switch (kind) {
    case 3:
        return GoogleDrive::GetFileList(code, folderId, authText, out);
    case 4:
        return Dropbox::GetFileList(code, folderId, authText, out);
    case 5:
        return OneDrive::GetFileList(folderId, authText, out);
    default:
        return DriveClient::GetFileList(kind, code, folderId, authText, out);
    }
}

bool DriveSelectorClient::GetRefreshToken(const char* code)
{
    return OneDrive::GetRefreshToken(code);
}

int DriveSelectorClient::GetFilePack(int kind, const char* fileId, const char* driveFolder, const char* targetFolder,
    String& fileName, const char* authText, int jobIndex, ProgressEntry** progress)
{
    // The pack finds the job's progress holder itself; authText is the
    // selector's, the sign-in address of this call is not wanted back.
    (void)authText;
    (void)progress;
    String authURL;
    switch (kind) {
    case 3:
        return GoogleDrive::GetFilePack(fileId, driveFolder, targetFolder, fileName, authURL, jobIndex);
    case 4:
        return Dropbox::GetFilePack(fileId, driveFolder, targetFolder, fileName, authURL, jobIndex);
    case 5:
        return OneDrive::GetFilePack(fileId, driveFolder, targetFolder, fileName, authURL, jobIndex);
    default:
        return DriveClient::GetFilePack(kind, fileId, driveFolder, targetFolder, fileName, authText, jobIndex,
            progress);
    }
}
