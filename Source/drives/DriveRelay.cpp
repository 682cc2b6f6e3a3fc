#include "drives/Drives.h"

#include "foundation/CallTrace.h"
#include "foundation/Downloads.h"
#include "foundation/File.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "foundation/DateTime.h"
#include "foundation/Translation.h"
#include "foundation/WholeFileSave.h"
#include "platform/DataProtection.h"
#include "settings/SettingsData.h"
#include "settings/WorkingFolder.h"
#include "ui/files/FileSelector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kCheckConnection = "Please check your internet connection!";
constexpr const char* kSendEmail = "Please send us an e-mail!";
constexpr const char* kStorageFull = "Make sure that the storage device is not full or write protected!";
constexpr const char* kCheckExists = "Please check if the file exists: %s!";
// A credential is a short text; anything larger is not one.
constexpr long kMaxCredentialBytes = 64 * 1024;
// The header of a download is a handful of keys.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

// What differs between the drives.
struct Drive {
    const char* endpoint;     // "dropbox?"
    const char* listKey;      // folder key of a listing
    bool listTakesCode;
    const char* tokenParam;   // token key in requests
    const char* tokenKey;     // token key in replies
    const char* credFile;
    const char* saveFailTitle;
    const char* missingTitle;
    const char* missingDetail;
    char timeSeparator;
    const char* folderType;
    int kind;
    const char* uploadAction;
    const char* uploadFolderKey;
    const char* sessionParam;
    const char* sessionKey;
    bool emptySessionReplaces;
    const char* completionKey;
    int chunkSize;
    const char* traceList;
    const char* traceGet;
    const char* traceUpload;
    const char* name; // the drive as the user knows it
};

const Drive kDropbox { "dropbox?", "path=", true, "access_token", "accessToken", DriveRelay::kDropboxFile,
    "Credential saving failed!", "Credential cannot be opened!", "Please login to the Dropbox!", 'T',
    "folder", SourceDropbox, "upload", "path", "session_id", "sessionId", false, "pathLower",
    Dropbox::kChunkSize, "Dropbox::GetFileList", "Dropbox::GetFile", "Dropbox::UploadFile", "Dropbox" };
const Drive kOneDrive { "one_drive?", "action=list&parent=", false, "token", "refreshToken",
    DriveRelay::kOneDriveFile, "Refresh token saving failed!", "Refresh token cannot be read!",
    "Please login to the OneDrive!", ' ', "folder", SourceOneDrive, "create", "parent", "upload_url",
    "uploadUrl", true, "id", OneDrive::kChunkSize, "OneDrive::GetFileList", "OneDrive::GetFile",
    "OneDrive::UploadFile", "OneDrive" };
const Drive kGoogleDrive { "google_drive?", "parents=", true, "credential", "credential",
    DriveRelay::kGoogleDriveFile, "Credential saving failed!", "Credential cannot be opened!",
    "Please login to the Google Drive!", 'T', "application/vnd.google-apps.folder", SourceGoogleDrive,
    "create", "parents", "resume_uri", "resumeURI", true, "id", GoogleDrive::kChunkSize,
    "GoogleDrive::GetFileList", "GoogleDrive::GetFile", "GoogleDrive::UploadFile", "Google Drive" };

void Message(const char* title, const char* detail, const char* path = nullptr)
{
    const char* translated = Translation::Lookup(detail);
    std::string text = translated;
    size_t at = text.find("%s");
    if (path && at != std::string::npos)
        text.replace(at, 2, path);
    LogMessage(LogError, Translation::Lookup(title), text.c_str(), LogPopupFlags);
}

bool SameKey(const String& name, const char* key)
{
    const char* a = name.GetText();
    size_t n = std::strlen(key);
    if (std::strlen(a) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i];
        char y = key[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsTrue(const String& value)
{
    return SameKey(value, "true");
}

std::string CredentialPath(const Drive& drive)
{
    return std::string(WorkingFolder().GetText()) + drive.credFile;
}

// The stored token; a file an earlier version left in the data root is still
// read while the working folder has none, so nobody has to sign in again.
bool ReadStoredCredential(const Drive& drive, String& token)
{
    std::string path = CredentialPath(drive);
    if (FileExists(path.c_str()) != 0 || DataRoot().IsEmpty())
        return DriveRelay::ReadCredential(path.c_str(), token);
    std::string old = std::string(DataRoot().GetText()) + drive.credFile;
    if (old == path || FileExists(old.c_str()) != 1)
        return DriveRelay::ReadCredential(path.c_str(), token);
    return DriveRelay::ReadCredential(old.c_str(), token);
}

// Base address, endpoint and the first key; empty when the relay address is refused.
bool StartRequest(String& url, const Drive& drive, const char* query)
{
    String base = DriveRelay::BaseUrl();
    if (base.IsEmpty())
        return false;
    url.Set(base.GetText());
    url.Append(drive.endpoint);
    url.Append(query);
    return true;
}

void AddKey(String& url, const char* key, const char* value)
{
    url.AppendChar('&');
    url.Append(key);
    url.AppendChar('=');
    AppendQueryValue(url, value ? value : "");
}

// A plain name that may become the last part of a local path: valid UTF-8
// besides the selector's own rules.
bool IsPlainName(const char* name)
{
    if (!name || !IsSafeFileName(name))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    while (*p) {
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (extra < 0)
            return false;
        ++p;
        for (int i = 0; i < extra; ++i, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return !(std::strlen(name) >= 2 && name[1] == ':');
}

double ItemTime(const String& text, char separator)
{
    if (text.IsEmpty())
        return 0;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    int used = 0;
    char format[48];
    std::snprintf(format, sizeof format, "%%u-%%u-%%u%c%%u:%%u:%%lfZ%%n", separator);
    const char* t = text.GetText();
    if (std::sscanf(t, format, &y, &mo, &d, &h, &mi, &s, &used) != 6 || t[used] != 0)
        return 0;
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || !(s >= 0 && s < 61))
        return 0;
    return MakeTime(int(y), int(mo), int(d), int(h), int(mi), s);
}

int64_t ItemSize(const String& text)
{
    const char* p = text.GetText();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    int64_t size = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (size > (INT64_MAX - 9) / 10)
            return 0; // no size a drive can hold
        size = size * 10 + (*p - '0');
    }
    return *p || negative ? 0 : size;
}

// The reply state that the reader fills.
struct Reply {
    bool success = false;
    String authUrl;
    String session;
    bool sessionSeen = false;
    String completion;
};

enum class ReadResult { Done, Broken, SaveFailed };

class ReplyReader {
public:
    ReplyReader(const Drive& drive, Reply& reply, Array<FileInfo>* list, bool upload)
        : m_drive(drive), m_reply(reply), m_list(list), m_upload(upload), m_path(CredentialPath(drive))
    {
    }

    // Reads until the input ends or the top object closes.
    ReadResult Read(JsonReader& json)
    {
        String name;
        String value;
        for (;;) {
            int kind = json.Next(name, value);
            if (kind == JsonReader::kError)
                return ReadResult::Broken;
            if (kind == JsonReader::kEndOfInput)
                return ReadResult::Done;
            int depth = json.GetDepth();
            if (kind == JsonReader::kNamedStart) {
                if (depth == 1 && SameKey(name, "content"))
                    m_items = true;
                m_count = 0;
            } else if (kind == JsonReader::kStart) {
                m_count = 0;
            } else if (kind == JsonReader::kEnd) {
                if (m_items && depth == 1)
                    EndItem();
                if (depth <= 0)
                    m_items = false;
                if (depth < 0)
                    return ReadResult::Done;
            } else if (kind == JsonReader::kValue) {
                if (!name.IsEmpty() && IsReplyKey(name)) {
                    if (!HandleKey(name, value))
                        return ReadResult::SaveFailed;
                } else if (m_items && depth == 2) {
                    m_values[m_count < 5 ? m_count : 4].Set(value.GetText());
                    if (m_count < 5)
                        ++m_count;
                } else if (depth == 0 && !name.IsEmpty()) {
                    if (!HandleKey(name, value))
                        return ReadResult::SaveFailed;
                }
            }
        }
    }

private:
    bool IsReplyKey(const String& name) const
    {
        for (const char* key : { "success", "errorMsg", "authURL", m_drive.tokenKey })
            if (SameKey(name, key))
                return true;
        return false;
    }

    bool HandleKey(const String& name, const String& value)
    {
        if (SameKey(name, "success"))
            m_reply.success = IsTrue(value);
        else if (SameKey(name, "authURL"))
            m_reply.authUrl.Set(value.GetText());
        else if (SameKey(name, m_drive.tokenKey)) {
            if (!value.IsEmpty() && !DriveRelay::WriteCredential(m_path.c_str(), value.GetText())) {
                Message(m_drive.saveFailTitle, kStorageFull);
                return false;
            }
        } else if (m_upload && SameKey(name, m_drive.sessionKey)) {
            if (m_drive.emptySessionReplaces || !value.IsEmpty())
                m_reply.session.Set(value.GetText());
        } else if (m_upload && SameKey(name, m_drive.completionKey)) {
            m_reply.completion.Set(value.GetText());
        }
        return true;
    }

    void EndItem()
    {
        if (m_list) {
            FileInfo info;
            info.name.Set(m_values[0].GetText());
            info.sortName.Set(m_values[4].GetText());
            info.modified = ItemTime(m_values[2], m_drive.timeSeparator);
            info.size = ItemSize(m_values[3]);
            info.folder = SameKey(m_values[1], m_drive.folderType) ? 1 : 0;
            if (m_drive.kind == SourceGoogleDrive)
                info.folder = std::strcmp(m_values[1].GetText(), m_drive.folderType) == 0 ? 1 : 0;
            info.flags = m_drive.kind;
            m_list->Add(std::move(info));
        }
        for (String& v : m_values)
            v.Clear();
        m_count = 0;
    }

    const Drive& m_drive;
    Reply& m_reply;
    Array<FileInfo>* m_list;
    bool m_upload;
    std::string m_path;
    bool m_items = false;
    int m_count = 0;
    String m_values[5];
};

bool LooksLikeReply(const String& body)
{
    return body.GetCount() >= 1 && body.GetData()[0] == '{';
}

// Tells why the relay's reply to the request (as "the OneDrive file list")
// was not taken, and where in it the reading stopped.
void FailReply(const char* title, const Drive& drive, const char* request, const char* why, int64_t offset,
    int64_t length)
{
    std::string text = std::string("The relay's answer to the ") + drive.name + " " + request + " " + why;
    if (length > 0)
        text += " at byte " + std::to_string(offset) + " of " + std::to_string(length);
    text += ". ";
    text += Translation::Lookup(kSendEmail);
    LogMessage(LogError, Translation::Lookup(title), text.c_str(), LogPopupFlags);
}

// False with the message shown, or the reply read.
bool ReadBody(const Drive& drive, String& body, Reply& reply, Array<FileInfo>* list, bool upload,
    const char* title, const char* request)
{
    const int64_t length = body.GetCount();
    if (!LooksLikeReply(body)) {
        FailReply(title, drive, request, length == 0 ? "is empty" : "is no JSON object", 0, length);
        return false;
    }
    std::string text(body.GetData(), size_t(body.GetCount()));
    if (const size_t zero = text.find('\0'); zero != std::string::npos) {
        // The reader would stop there as at the end.
        FailReply(title, drive, request, "holds a zero byte", int64_t(zero), length);
        return false;
    }
    JsonReader json;
    json.SetText(text.c_str());
    ReplyReader reader(drive, reply, list, upload);
    ReadResult result = reader.Read(json);
    if (result == ReadResult::SaveFailed)
        return false;
    if (result == ReadResult::Broken) {
        FailReply(title, drive, request, "is cut short or damaged", json.GetOffset(), length);
        return false;
    }
    if (!reply.success) {
        FailReply(title, drive, request, "does not say it succeeded", json.GetOffset(), length);
        return false;
    }
    return true;
}

DriveResult List(const Drive& drive, const char* code, const char* folder, String& authURL,
    Array<FileInfo>& list, const std::atomic<bool>* stop)
{
    CallTrace trace(drive.traceList);
    authURL.Clear();
    list.Clear();
    const char* title = "Getting of file list failed!";
    String url;
    if (!StartRequest(url, drive, drive.listKey)) {
        Message(title, kCheckConnection);
        return DriveResult::Failed;
    }
    AppendQueryValue(url, folder ? folder : "");
    if (drive.listTakesCode && code && *code) {
        AddKey(url, "code", code);
    } else {
        String token;
        ReadStoredCredential(drive, token);
        AddKey(url, drive.tokenParam, token.GetText());
    }
    String body;
    TransferLimit limit = TransferLimits::kCloudReply;
    limit.cancel = stop;
    if (!HttpGet(url.GetText(), "", "", body, limit)) {
        // A stop is the user's own: the caller says so.
        if (!stop || !stop->load())
            Message(title, kCheckConnection);
        return DriveResult::Failed;
    }
    Reply reply;
    if (!ReadBody(drive, body, reply, &list, false, title, "file list"))
        return DriveResult::Failed;
    if (!reply.authUrl.IsEmpty()) {
        authURL.Set(reply.authUrl.GetText());
        return DriveResult::SignIn;
    }
    return DriveResult::Done;
}

// Finds where the header object of a download ends: the offset just past its
// closing brace, or 0 when there is no whole header within the first bytes.
size_t HeaderEnd(const std::string& head)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return 0;
}

std::string FolderOf(const char* base)
{
    std::string folder = base ? base : "";
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

DriveResult Get(
    const Drive& drive, const char* id, const char* base, const char* name, String& authURL, int job)
{
    CallTrace trace(drive.traceGet);
    authURL.Clear();
    if (!IsPlainName(name))
        return DriveResult::Failed;
    std::string folder = FolderOf(base);
    std::string tempName = std::string(name) + ".temp";
    std::string tempPath = folder + tempName;
    std::string target = folder + name;
    String token;
    if (!ReadStoredCredential(drive, token)) {
        Message(drive.missingTitle, drive.missingDetail);
        return DriveResult::Failed;
    }
    String url;
    if (!StartRequest(url, drive, "action=get&id=")) {
        Message("File downloading failed!", kCheckConnection);
        return DriveResult::Failed;
    }
    AppendQueryValue(url, id ? id : "");
    AddKey(url, drive.tokenParam, token.GetText());
    bool storeFailed = false;
    if (!DownloadRemoteFileFromDrive(url.GetText(), folder.c_str(), tempName.c_str(), job, &storeFailed)) {
        if (storeFailed)
            Message("Cannot save downloaded file!", kStorageFull);
        else
            Message("File downloading failed!", kCheckConnection);
        return DriveResult::Failed;
    }
    FILE* in = std::fopen(tempPath.c_str(), "rb");
    if (!in) {
        DeletePath(tempPath.c_str());
        Message("Downloaded file cannot be opened!", kCheckExists, tempPath.c_str());
        return DriveResult::Failed;
    }
    // A refused or broken answer leaves no side file in the user's folder.
    struct TempGuard {
        const std::string& path;
        ~TempGuard() { DeletePath(path.c_str()); }
    } dropTemp { tempPath };
    std::string head(kMaxHeaderBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), in));
    if (head.empty()) {
        std::fclose(in);
        Message("Downloaded file cannot be loaded!", "Please check the content of the file %s!", tempPath.c_str());
        return DriveResult::Failed;
    }
    size_t end = head[0] == '{' ? HeaderEnd(head) : 0;
    Reply reply;
    ReadResult result = ReadResult::Broken;
    const char* why = head[0] == '{' ? "has no whole header" : "starts with no header";
    int64_t stopped = head[0] == '{' ? int64_t(head.size()) : 0;
    if (end > 0) {
        std::string header = head.substr(0, end);
        const size_t zero = header.find('\0');
        if (zero == std::string::npos) {
            JsonReader json;
            json.SetText(header.c_str());
            ReplyReader reader(drive, reply, nullptr, false);
            result = reader.Read(json);
            why = result == ReadResult::Broken ? "has a damaged header" : "does not say it succeeded";
            stopped = json.GetOffset();
        } else {
            why = "holds a zero byte in its header";
            stopped = int64_t(zero);
        }
    }
    if (result == ReadResult::SaveFailed) {
        std::fclose(in);
        return DriveResult::Failed;
    }
    if (result == ReadResult::Broken || !reply.success) {
        std::fclose(in);
        FailReply("Downloaded file cannot be loaded!", drive, "download", why, stopped,
            std::max<int64_t>(GetFileSize(tempPath.c_str()), int64_t(head.size())));
        return DriveResult::Failed;
    }
    if (!reply.authUrl.IsEmpty()) {
        std::fclose(in);
        authURL.Set(reply.authUrl.GetText());
        return DriveResult::SignIn;
    }
    // The target appears only whole: the bytes go to a side file first, and
    // neither it nor the downloaded copy stays behind when the disk fails.
    if (std::fseek(in, long(end), SEEK_SET) != 0) {
        std::fclose(in);
        Message("Cannot save downloaded file!", kStorageFull);
        return DriveResult::Failed;
    }
    WholeFileOptions options;
    options.codePage = 0;
    options.tempSuffix = ".part";
    const SaveResult saved = SaveWholeFile(target.c_str(), [in](File& out) {
        std::string block(64 * 1024, '\0');
        for (;;) {
            size_t got = std::fread(block.data(), 1, block.size(), in);
            if (got > 0 && !out.WriteExact(block.data(), int(got)))
                return false;
            if (got < block.size())
                return !std::ferror(in);
        }
    }, options);
    std::fclose(in);
    if (saved == SaveResult::BadTarget || saved == SaveResult::CannotCreate) {
        Message("Cannot save downloaded file!", kStorageFull);
        return DriveResult::Failed;
    }
    if (!Saved(saved)) {
        Message("Cannot write downloaded file data!", kStorageFull);
        return DriveResult::Failed;
    }
    return DriveResult::Done;
}

DriveResult Upload(
    const Drive& drive, const String& local, const char* folder, String& authURL, HttpKeptConnection& kept)
{
    CallTrace trace(drive.traceUpload);
    authURL.Clear();
    const char* path = local.GetText();
    if (FileExists(path) != 1) {
        Message("Cannot open the file you want to upload!", kCheckExists, path);
        return DriveResult::Failed;
    }
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    int64_t size = GetFileSize(path);
    if (size >= (int64_t(1) << 31))
        size = -1;
    String token;
    if (!ReadStoredCredential(drive, token)) {
        Message(drive.missingTitle, drive.missingDetail);
        return DriveResult::Failed;
    }
    String request;
    if (!StartRequest(request, drive, "action=")) {
        Message("File uploading failed!", kCheckConnection);
        return DriveResult::Failed;
    }
    request.Append(drive.uploadAction);
    AddKey(request, "name", name);
    std::string sizeText = std::to_string(size);
    AddKey(request, "size", sizeText.c_str());
    AddKey(request, drive.uploadFolderKey, folder ? folder : "");
    AddKey(request, drive.tokenParam, token.GetText());
    FILE* in = std::fopen(path, "rb");
    if (!in) {
        Message("Cannot open the file you want to upload!", kCheckExists, path);
        return DriveResult::Failed;
    }
    if (size < 1) {
        std::fclose(in);
        return DriveResult::Failed;
    }
    Reply reply;
    int64_t sent = 0;
    String chunk;
    while (sent < size) {
        if (!chunk.SetLength(drive.chunkSize)) {
            std::fclose(in);
            Message("Cannot read the file you want to upload!", kCheckExists, path);
            return DriveResult::Failed;
        }
        size_t got = std::fread(chunk.GetData(), 1, size_t(drive.chunkSize), in);
        if (got == 0 && std::ferror(in)) {
            std::fclose(in);
            Message("Cannot read the file you want to upload!", kCheckExists, path);
            return DriveResult::Failed;
        }
        if (got == 0)
            break;
        chunk.SetLength(int(got));
        String url(request.GetText());
        AddKey(url, drive.sessionParam, reply.session.GetText());
        std::string progress = std::to_string(sent);
        AddKey(url, "progress", progress.c_str());
        String body;
        if (!HttpPost(url.GetText(), chunk, body, TransferLimits::kCloudReply, kept)) {
            std::fclose(in);
            Message("File uploading failed!", kCheckConnection);
            return DriveResult::Failed;
        }
        reply.success = false;
        if (!ReadBody(drive, body, reply, nullptr, true, "File uploading failed!", "upload")) {
            std::fclose(in);
            return DriveResult::Failed;
        }
        if (!reply.authUrl.IsEmpty()) {
            std::fclose(in);
            authURL.Set(reply.authUrl.GetText());
            return DriveResult::SignIn;
        }
        sent += int64_t(got);
    }
    std::fclose(in);
    return reply.completion.IsEmpty() ? DriveResult::Failed : DriveResult::Done;
}

} // namespace

namespace DriveRelay {

String BaseUrl()
{
    String url = SettingsData::CopyText(SettingsData::Get().app.DriveRelayUrl);
    std::string text = url.GetText();
    // Tokens travel to the relay: judged by the host it really connects to.
    const bool ok = !text.empty() && IsServiceAddressAllowed(text.c_str());
    String out;
    if (ok) {
        out.Set(text.c_str());
        if (text.back() != '/')
            out.AppendChar('/');
    }
    return out;
}

bool ReadCredential(const char* path, String& token)
{
    token.Clear();
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::string bytes;
    char block[1024];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
        bytes.append(block, got);
        if (long(bytes.size()) > kMaxCredentialBytes)
            break;
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || long(bytes.size()) > kMaxCredentialBytes)
        return false;
    std::string clear;
    if (!Platform::UnprotectBytes(bytes, clear))
        clear = bytes;
    // A token is one line of text; a binary file holds none.
    for (unsigned char c : clear)
        if (c < 0x20 || c == 0x7f)
            return false;
    token.Set(clear.c_str());
    return true;
}

bool WriteCredential(const char* path, const char* token)
{
    std::string sealed;
    if (!Platform::ProtectBytes(token ? token : "", sealed))
        return false;
    // Writers on several threads each have a temporary file of their own.
    static std::atomic<unsigned> counter { 0 };
    const std::string suffix = "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    WholeFileOptions options;
    options.flags = File::kPrivate;
    options.tempSuffix = suffix.c_str();
    return Saved(SaveWholeFile(path, sealed.data(), sealed.size(), options));
}

} // namespace DriveRelay

DriveResult Dropbox::GetFileList(const char* code, const char* path, String& authURL, Array<FileInfo>& list)
{
    return List(kDropbox, code, path, authURL, list, nullptr);
}
DriveResult Dropbox::GetFileList(
    const char* code, const char* path, String& authURL, Array<FileInfo>& list, const std::atomic<bool>* stop)
{
    return List(kDropbox, code, path, authURL, list, stop);
}
DriveResult Dropbox::GetFile(const char* id, const char* base, const char* name, String& authURL, int job)
{
    return Get(kDropbox, id, base, name, authURL, job);
}
DriveResult Dropbox::UploadFile(const String& local, const char* folder, String& authURL)
{
    HttpKeptConnection kept; // one handshake for every chunk
    return Upload(kDropbox, local, folder, authURL, kept);
}
DriveResult Dropbox::UploadFile(const String& local, const char* folder, String& authURL, HttpKeptConnection& kept)
{
    return Upload(kDropbox, local, folder, authURL, kept);
}

DriveResult OneDrive::GetFileList(const char* parent, String& authURL, Array<FileInfo>& list)
{
    return List(kOneDrive, nullptr, parent, authURL, list, nullptr);
}
DriveResult OneDrive::GetFileList(
    const char* parent, String& authURL, Array<FileInfo>& list, const std::atomic<bool>* stop)
{
    return List(kOneDrive, nullptr, parent, authURL, list, stop);
}
DriveResult OneDrive::GetFile(const char* id, const char* base, const char* name, String& authURL, int job)
{
    return Get(kOneDrive, id, base, name, authURL, job);
}
DriveResult OneDrive::UploadFile(const String& local, const char* parent, String& authURL)
{
    HttpKeptConnection kept; // one handshake for every chunk
    return Upload(kOneDrive, local, parent, authURL, kept);
}
DriveResult OneDrive::UploadFile(const String& local, const char* parent, String& authURL, HttpKeptConnection& kept)
{
    return Upload(kOneDrive, local, parent, authURL, kept);
}

bool OneDrive::GetRefreshToken(const char* code, const std::atomic<bool>* stop)
{
    CallTrace trace("OneDrive::GetRefreshToken");
    const char* title = "Getting of refresh token failed!";
    String url;
    if (!StartRequest(url, kOneDrive, "action=token&code=")) {
        Message(title, kCheckConnection);
        return false;
    }
    AppendQueryValue(url, code ? code : "");
    String body;
    TransferLimit limit = TransferLimits::kCloudReply;
    limit.cancel = stop;
    if (!HttpGet(url.GetText(), "", "", body, limit)) {
        // A stop is the user's own: the caller says so.
        if (!stop || !stop->load())
            Message(title, kCheckConnection);
        return false;
    }
    Reply reply;
    return ReadBody(kOneDrive, body, reply, nullptr, false, title, "sign-in");
}

DriveResult GoogleDrive::GetFileList(const char* code, const char* parent, String& authURL, Array<FileInfo>& list)
{
    return List(kGoogleDrive, code, parent, authURL, list, nullptr);
}
DriveResult GoogleDrive::GetFileList(
    const char* code, const char* parent, String& authURL, Array<FileInfo>& list, const std::atomic<bool>* stop)
{
    return List(kGoogleDrive, code, parent, authURL, list, stop);
}
DriveResult GoogleDrive::GetFile(const char* id, const char* base, const char* name, String& authURL, int job)
{
    return Get(kGoogleDrive, id, base, name, authURL, job);
}
DriveResult GoogleDrive::UploadFile(const String& local, const char* parent, String& authURL)
{
    HttpKeptConnection kept; // one handshake for every chunk
    return Upload(kGoogleDrive, local, parent, authURL, kept);
}
DriveResult GoogleDrive::UploadFile(const String& local, const char* parent, String& authURL, HttpKeptConnection& kept)
{
    return Upload(kGoogleDrive, local, parent, authURL, kept);
}
