#include "drives/DriveSelectorClient.h"

#include "drives/Drives.h"

DriveResult DriveSelectorClient::GetFileList(
    int kind, const char* code, const char* folderId, String& authText, Array<FolderEntry>& out,
    const std::atomic<bool>* stop)
{
    switch (kind) {
    case SourceGoogleDrive:
        return GoogleDrive::GetFileList(code, folderId, authText, out, stop);
    case SourceDropbox:
        return Dropbox::GetFileList(code, folderId, authText, out, stop);
    case SourceOneDrive:
        return OneDrive::GetFileList(folderId, authText, out, stop);
    default:
        return DriveClient::GetFileList(kind, code, folderId, authText, out, stop);
    }
}

bool DriveSelectorClient::GetRefreshToken(const char* code, const std::atomic<bool>* stop)
{
    return OneDrive::GetRefreshToken(code, stop);
}

PackResult DriveSelectorClient::GetFilePack(int kind, const char* fileId, const char* driveFolder,
    const char* targetFolder, String& fileName, const char* authText, int jobIndex, ProgressEntry** progress)
{
    // The pack finds the job's progress holder itself; authText is the
    // selector's, the sign-in address of this call is not wanted back.
    (void)authText;
    (void)progress;
    String authURL;
    switch (kind) {
    case SourceGoogleDrive:
        return GoogleDrive::GetFilePack(fileId, driveFolder, targetFolder, fileName, authURL, jobIndex);
    case SourceDropbox:
        return Dropbox::GetFilePack(fileId, driveFolder, targetFolder, fileName, authURL, jobIndex);
    case SourceOneDrive:
        return OneDrive::GetFilePack(fileId, driveFolder, targetFolder, fileName, authURL, jobIndex);
    default:
        return DriveClient::GetFilePack(kind, fileId, driveFolder, targetFolder, fileName, authText, jobIndex,
            progress);
    }
}

PackResult DriveSelectorClient::UploadFilePack(
    int kind, const char* localPath, const char* driveFolder, const char* authText)
{
    // The drives keep their own tokens; a sign-in address coming back is
    // not wanted here, the pack reports the failure itself.
    (void)authText;
    String authURL;
    const String local(localPath ? localPath : "");
    switch (kind) {
    case SourceGoogleDrive:
        return GoogleDrive::UploadFilePack(local, driveFolder, authURL);
    case SourceDropbox:
        return Dropbox::UploadFilePack(local, driveFolder, authURL);
    case SourceOneDrive:
        return OneDrive::UploadFilePack(local, driveFolder, authURL);
    default:
        return DriveClient::UploadFilePack(kind, localPath, driveFolder, authText);
    }
}
