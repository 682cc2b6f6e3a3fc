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
