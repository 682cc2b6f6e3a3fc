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

int DriveSelectorClient::UploadFilePack(int kind, const char* localPath, const char* driveFolder, const char* authText)
{
    // The drives keep their own tokens; a sign-in address coming back is
    // not wanted here, the pack reports the failure itself.
    (void)authText;
    String authURL;
    const String local(localPath ? localPath : "");
    switch (kind) {
    case 3:
        return GoogleDrive::UploadFilePack(local, driveFolder, authURL);
    case 4:
        return Dropbox::UploadFilePack(local, driveFolder, authURL);
    case 5:
        return OneDrive::UploadFilePack(local, driveFolder, authURL);
    default:
        return DriveClient::UploadFilePack(kind, localPath, driveFolder, authText);
    }
}
