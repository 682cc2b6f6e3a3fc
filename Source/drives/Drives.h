#pragma once

#include <atomic>

#include "foundation/Array.h"
#include "foundation/FileOps.h"
#include "foundation/String.h"
#include "ui/files/FileSources.h"

class HttpKeptConnection;

// File operations on the online drives, each through the drive relay. The
// single-file operations answer a DriveResult: failed (a message was shown,
// except for the silent cases), sign-in needed (authURL holds the sign-in
// address) or done.
// No state is kept between calls but the credential file of each drive.
// An upload given a kept connection sends over it (the members of a pack
// share one TLS handshake); without one it has a connection of its own.

namespace Dropbox {
inline constexpr int kChunkSize = 102400;
// Lists the folder at path (empty or "/" for the root); with a sign-in code
// the code goes instead of the stored token. A set stop ends the request.
DriveResult GetFileList(const char* code, const char* path, String& authURL, Array<FileInfo>& list);
DriveResult GetFileList(
    const char* code, const char* path, String& authURL, Array<FileInfo>& list, const std::atomic<bool>* stop);
// Downloads id into the folder of base as name; job is the transfer entry.
DriveResult GetFile(const char* id, const char* base, const char* name, String& authURL, int job);
DriveResult UploadFile(const String& local, const char* folder, String& authURL);
DriveResult UploadFile(const String& local, const char* folder, String& authURL, HttpKeptConnection& kept);
// Packs: a layer's main file with its companion files. Downloads answer a
// PackResult (a required member missing: what was written is deleted
// again); name comes back as the local name of
// the main file, numbered until no member collides with a local file.
// jobIndex is the job in SelectedFileList() whose progress shows the transfer.
PackResult GetFilePack(
    const char* id, const char* folder, const char* localFolder, String& name, String& authURL, int jobIndex);
// Uploads the main file, then its companions; MemberMissing when a
// required one is missing locally (nothing sent).
PackResult UploadFilePack(const String& localPath, const char* remoteFolder, String& authURL);
} // namespace Dropbox

namespace OneDrive {
inline constexpr int kChunkSize = 327680;
DriveResult GetFileList(const char* parent, String& authURL, Array<FileInfo>& list);
DriveResult GetFileList(const char* parent, String& authURL, Array<FileInfo>& list, const std::atomic<bool>* stop);
DriveResult GetFile(const char* id, const char* base, const char* name, String& authURL, int job);
DriveResult UploadFile(const String& local, const char* parent, String& authURL);
DriveResult UploadFile(const String& local, const char* parent, String& authURL, HttpKeptConnection& kept);
PackResult GetFilePack(
    const char* id, const char* folder, const char* localFolder, String& name, String& authURL, int jobIndex);
PackResult UploadFilePack(const String& localPath, const char* remoteFolder, String& authURL);
// Trades a sign-in code for a refresh token and stores it.
bool GetRefreshToken(const char* code, const std::atomic<bool>* stop = nullptr);
} // namespace OneDrive

namespace GoogleDrive {
inline constexpr int kChunkSize = 262144;
DriveResult GetFileList(const char* code, const char* parent, String& authURL, Array<FileInfo>& list);
DriveResult GetFileList(
    const char* code, const char* parent, String& authURL, Array<FileInfo>& list, const std::atomic<bool>* stop);
DriveResult GetFile(const char* id, const char* base, const char* name, String& authURL, int job);
DriveResult UploadFile(const String& local, const char* parent, String& authURL);
DriveResult UploadFile(const String& local, const char* parent, String& authURL, HttpKeptConnection& kept);
PackResult GetFilePack(
    const char* id, const char* folder, const char* localFolder, String& name, String& authURL, int jobIndex);
PackResult UploadFilePack(const String& localPath, const char* remoteFolder, String& authURL);
} // namespace GoogleDrive

namespace DriveRelay {
// The credential file names in the working folder (WorkingFolder()).
inline constexpr const char* kDropboxFile = "rv-dropbox-api.txt";
inline constexpr const char* kOneDriveFile = "rv-one-drive-api.txt";
inline constexpr const char* kGoogleDriveFile = "rv-google-drive-api.json";

// The relay address from the settings, or empty when it is neither https
// nor plain http to a loopback address.
String BaseUrl();

// Reads a credential file: false when it does not open. Sealed content is
// opened; content that does not open is taken as the plain token.
bool ReadCredential(const char* path, String& token);
// Writes the token sealed, owner-only, through a temporary file renamed over
// the old one.
bool WriteCredential(const char* path, const char* token);
} // namespace DriveRelay
