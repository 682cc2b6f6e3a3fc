#pragma once

#include "ui/files/FileSelector.h"

// The file selector's view of the online drives: SourceGoogleDrive,
// SourceDropbox and SourceOneDrive go to their clients; the rest is the selector's own.
class DriveSelectorClient : public DriveClient {
public:
    DriveResult GetFileList(int kind, const char* code, const char* folderId, String& authText,
        Array<FolderEntry>& out, const std::atomic<bool>* stop = nullptr) override;
    bool GetRefreshToken(const char* code, const std::atomic<bool>* stop = nullptr) override;
    PackResult GetFilePack(int kind, const char* fileId, const char* driveFolder, const char* targetFolder,
        String& fileName, const char* authText, int jobIndex, ProgressEntry** progress) override;
    PackResult UploadFilePack(
        int kind, const char* localPath, const char* driveFolder, const char* authText) override;
};
