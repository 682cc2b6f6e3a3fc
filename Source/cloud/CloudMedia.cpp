#include "cloud/CloudMedia.h"

#include "foundation/CallTrace.h"
#include "foundation/Downloads.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/String.h"
#include "settings/SettingsData.h"

#include <cstring>
#include <string>

namespace {

// The service address followed by the operation and its query. Values are
// percent-encoded so that no id or extension can add parameters of its own.
String MediaAddress(const char* operation, const char* projectId, const char* layerId, const char* guid,
    const char* extension)
{
    String url = SettingsData::CopyText(SettingsData::Get().app.CloudBaseUrl);
    if (url.GetLength() < 4)
        url.Set(kDefaultCloudBaseUrl);
    url.Append(operation);
    url.Append("projectid=");
    AppendQueryValue(url, projectId ? projectId : "");
    url.Append("&layerid=");
    AppendQueryValue(url, layerId ? layerId : "");
    url.Append("&guid=");
    AppendQueryValue(url, guid ? guid : "");
    url.Append("&extension=");
    AppendQueryValue(url, extension ? extension : "");
    return url;
}

// What a media reply says. Accepted needs "success" true; a refusal may
// carry a "message".
struct MediaReply {
    bool success = false;
    bool malformed = false;
    std::string message;
    int64_t stoppedAt = 0; // of a malformed reply: where the reading stopped
    int64_t length = 0;
};

MediaReply ReadMediaReply(const String& raw)
{
    MediaReply out;
    // A zero byte would end the text early: no reply of the service.
    const int n = raw.GetCount();
    out.length = n > 0 ? n : 0;
    if (n <= 0 || std::memchr(raw.GetData(), 0, size_t(n)) != nullptr) {
        out.malformed = true;
        if (n > 0)
            out.stoppedAt
                = static_cast<const char*>(std::memchr(raw.GetData(), 0, size_t(n))) - raw.GetData();
        return out;
    }
    std::string text(raw.GetData(), size_t(n));
    JsonReader reader;
    reader.SetText(text.c_str());
    String name, value;
    for (;;) {
        const int token = reader.Next(name, value);
        if (token == JsonReader::kError) {
            out.malformed = true;
            out.stoppedAt = reader.GetOffset();
            return out;
        }
        if (token == JsonReader::kEndOfInput)
            return out;
        if (token != JsonReader::kValue || reader.GetDepth() != 0)
            continue;
        if (CompareText(name.GetText(), "success", false) == 0)
            out.success = CompareText(value.GetText(), "true", false) == 0;
        else if (CompareText(name.GetText(), "message", false) == 0 && !value.IsEmpty())
            out.message = value.GetText();
    }
}

// request: the service path, as "media_upload".
std::string ReplyDetail(const MediaReply& reply, int status, const char* request)
{
    if (!reply.message.empty())
        return PeerText(reply.message.c_str(), 1024).GetText();
    if (reply.malformed && reply.length == 0)
        return std::string("The service's answer to ") + request + " is empty.";
    if (reply.malformed)
        return std::string("The service's answer to ") + request + " was cut short or damaged at byte "
            + std::to_string(reply.stoppedAt) + " of " + std::to_string(reply.length) + ".";
    return "The service did not confirm the file (status " + std::to_string(status) + ")";
}

} // namespace

namespace Cloud {

const char* MediaExtension(const char* path)
{
    if (!path)
        return "";
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    if (!dot || (slash && dot < slash))
        return path + std::strlen(path);
    return dot;
}

bool UploadMedia(const char* localPath, const char* projectId, const char* layerId, const char* guid)
{
    InstallCrashHandler();
    CallTrace trace("Cloud::UploadMedia");
    const int64_t size = GetFileSize(localPath);
    // Sizes travel as 32-bit numbers: 2 GiB and more cannot go.
    if (size < 0 || size > 0x7FFFFFFF)
        return false;
    const int chunks = int((size + kMediaChunk - 1) / kMediaChunk);
    String base = MediaAddress("media_upload?", projectId, layerId, guid, MediaExtension(localPath));
    base.Append("&chunk=");
    File file;
    if (!file.Open(localPath, File::kRead, 0))
        return false;
    if (size == 0) {
        file.Close();
        LogMessage(LogNote, "File is uploaded", guid);
        return true;
    }
    int64_t left = size;
    String chunk;
    // The file's chunks share one transfer handle and connection instead of
    // a handshake each.
    HttpKeptConnection kept;
    for (int i = 1; i <= chunks; ++i) {
        const int length = int(left < kMediaChunk ? left : kMediaChunk);
        if (!chunk.SetLength(length)) {
            file.Close();
            LogFileError(FileError::NoMemory, localPath);
            return false;
        }
        if (!file.ReadExact(chunk.GetData(), length)) {
            // The file shrank under us: what went would not be the file.
            file.Close();
            LogMessage(LogNote, "Media file upload error!", localPath);
            return false;
        }
        left -= length;
        String address(base.GetText());
        address.AppendInt(i);
        address.AppendChar('-');
        address.AppendInt(chunks);
        String raw;
        int status = 0;
        if (!HttpPost(address.GetText(), chunk, raw, TransferLimits::kCloudReply, kept, &status)) {
            file.Close();
            LogMessage(LogNote, "Media file upload error!", localPath);
            return false;
        }
        // Only a confirmed chunk counts: an entry naming a file the
        // service never stored would never be sent again.
        const MediaReply reply = ReadMediaReply(raw);
        if (status < 200 || status > 299 || reply.malformed || !reply.success) {
            file.Close();
            LogMessage(
                LogNote, "Media file upload error!", ReplyDetail(reply, status, "media_upload").c_str());
            return false;
        }
    }
    file.Close();
    LogMessage(LogNote, "File is uploaded", guid);
    return true;
}

bool DownloadMedia(const char* localPath, const char* projectId, const char* layerId, const char* guid)
{
    CallTrace trace("Cloud::DownloadMedia");
    if (!guid || !*guid || std::strchr(guid, '/') || std::strchr(guid, '\\') || std::strcmp(guid, "..") == 0)
        return false;
    const char* extension = MediaExtension(localPath);
    String folder;
    GetFolderOfPath(localPath, folder);
    String name(guid);
    name.Append(extension);
    const String address = MediaAddress("media_download?", projectId, layerId, guid, extension);
    return DownloadFile(address.GetText(), "", "", folder.GetText(), name.GetText(), false,
        TransferLimits::kDriveFile);
}

bool DeleteMedia(const char* projectId, const char* layerId, const char* guid, const char* extension)
{
    CallTrace trace("Cloud::DeleteMedia");
    const String address = MediaAddress("media_delete?", projectId, layerId, guid, extension);
    String raw;
    int status = 0;
    if (!HttpGet(address.GetText(), "", "", raw, TransferLimits::kSmallText, &status))
        return false;
    const MediaReply reply = ReadMediaReply(raw);
    if (reply.malformed || (!reply.success && !reply.message.empty())) {
        LogMessage(LogNote, "Media file deletion error!", ReplyDetail(reply, status, "media_delete").c_str());
        return false;
    }
    String detail(guid ? guid : "");
    detail.Append(extension ? extension : "");
    LogMessage(LogNote, "Media file is deleted!", detail.GetText());
    return true;
}

} // namespace Cloud
