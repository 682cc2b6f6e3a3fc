#include "cloud/Cloud.h"
#include "cloud/CloudDocument.h"
#include "cloud/CloudReply.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "settings/SettingsData.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Why the last exchange of this thread failed, in words for the user.
thread_local std::string t_failure;
// The service path of this thread's last request: the failures name it.
thread_local std::string t_request;

void NoteFailure(const std::string& text)
{
    if (t_failure.empty())
        t_failure = text;
}

// "at byte 12 of 40" of the reply being read.
std::string ReplyPlace(int64_t offset, int64_t length)
{
    return "at byte " + std::to_string(offset) + " of " + std::to_string(length);
}

} // namespace

namespace Cloud {

const char* LastFailure()
{
    return t_failure.c_str();
}

bool IsSafeServiceAddress(const char* address)
{
    return IsServiceAddressAllowed(address);
}

bool MakeAddress(const char* path, String& out)
{
    String base = SettingsData::CopyText(SettingsData::Get().app.CloudBaseUrl);
    if (base.GetLength() < 4)
        base.Set(kDefaultCloudBaseUrl);
    const char* text = base.GetText();
    if (!IsSafeServiceAddress(text)) {
        // The body carries the user's credentials: never in clear over a network.
        LogMessage(LogNote, "Cloud address refused",
            "The cloud address must start with https:// (plain http only to this machine) and name no user");
        Log("\tAddressRefused", text);
        out.Clear();
        return false;
    }
    out.Set(text);
    out.Append(path);
    return true;
}

void AppendBodyHead(String& body, bool device)
{
    String user, password;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        user.Set(SettingsData::Get().CloudUser.GetText());
        password.Set(SettingsData::Get().CloudPassword.GetText());
    }
    body.Append("{\"username\":");
    body.AppendJson(user.GetText());
    body.Append(",\"password\":");
    body.AppendJson(password.GetText());
    if (device)
        AppendDeviceId(body);
}

void AppendDeviceId(String& body)
{
    body.Append(",\"deviceId\":");
    body.AppendJson(DeviceIdentity().GetText());
}

namespace {

bool PostOn(const char* path, const String& body, String& reply, const std::atomic<bool>* cancel,
    HttpKeptConnection* kept)
{
    reply.Clear();
    t_failure.clear();
    t_request = path ? path : "";
    String address;
    if (!MakeAddress(path, address)) {
        NoteFailure("The cloud address is refused.");
        return false;
    }
    // The body travels without the text's terminator.
    String bytes;
    bytes.Set(body.GetText());
    bytes.SetLength(bytes.GetLength());
    String raw;
    int status = 0;
    TransferLimit limit = TransferLimits::kCloudReply;
    limit.cancel = cancel;
    bool ok = kept ? HttpPost(address.GetText(), bytes, raw, limit, *kept, &status)
                   : HttpPost(address.GetText(), bytes, raw, limit, &status);
    if (!ok || status >= 400) {
        NoteFailure(status > 0
                ? "The cloud service did not answer " + t_request + " (HTTP " + std::to_string(status) + ")."
                : "The cloud service could not be reached or stopped answering " + t_request + ".");
    }
    const int n = raw.GetCount();
    if (n > 0 && std::memchr(raw.GetData(), 0, size_t(n)) != nullptr) {
        // A zero byte would end the text early: no reply of the service.
        Log("\tBadReply", "zero byte");
        const auto at = static_cast<const char*>(std::memchr(raw.GetData(), 0, size_t(n))) - raw.GetData();
        NoteFailure(
            "The cloud service's answer to " + t_request + " holds a zero byte " + ReplyPlace(at, n) + ".");
        return ok;
    }
    std::string text(n > 0 ? raw.GetData() : "", size_t(n > 0 ? n : 0));
    reply.Set(text.c_str());
    return ok;
}

} // namespace

bool Post(const char* path, const String& body, String& reply, const std::atomic<bool>* cancel)
{
    return PostOn(path, body, reply, cancel, nullptr);
}

bool Post(const char* path, const String& body, String& reply, HttpKeptConnection* kept)
{
    return PostOn(path, body, reply, nullptr, kept);
}

namespace ReplyParts {

bool IsObject(const String& reply)
{
    const int length = reply.GetLength();
    if (length < 2 || reply.GetText()[0] != '{') {
        Log("\tBadReply", length == 0 ? "empty" : "not a JSON object");
        NoteFailure(length == 0 ? "The cloud service's answer to " + t_request + " is empty."
                                : "The cloud service's answer to " + t_request
                    + " is not its own: no JSON object " + ReplyPlace(0, length) + ".");
        return false;
    }
    return true;
}

void LogMalformed(int64_t offset, int64_t length)
{
    Log("\tBadReply", "malformed JSON");
    NoteFailure("The cloud service's answer to " + t_request + " was cut short or damaged "
        + ReplyPlace(offset, length) + ".");
}

void NoteStopped(const JsonText& name, int64_t offset, int64_t length)
{
    NoteFailure("The cloud service's answer to " + t_request + " did not make sense"
        + (name.IsEmpty() ? std::string() : " at \"" + std::string(name.data, size_t(name.length)) + "\",")
        + " " + ReplyPlace(offset, length) + ".");
}

void NoteRefused()
{
    NoteFailure("The cloud service refused " + t_request + ".");
}

void ShowError(const JsonText& message)
{
    String text;
    message.CopyTo(text);
    NoteRefused();
    LogMessage(LogError, PeerText(text.GetText()).GetText(), nullptr);
}

int ErrorCode(const JsonText& value)
{
    String text;
    value.CopyTo(text);
    return TextToInt(text.GetText());
}

} // namespace ReplyParts

bool ReadReply(const String& reply, bool successStart, const ReplyHandler& own, int* errorCode)
{
    String name, value;
    return ReadReplyTexts(reply, successStart, [&](int token, const JsonText& n, const JsonText& v, int depth) {
        if (!own)
            return true;
        n.CopyTo(name);
        v.CopyTo(value);
        return own(token, name, value, depth);
    }, errorCode);
}

// The cloud log lives in the data root: without one no line is written, so
// none is made (a record download writes several per record).
static bool LogGoesNowhere()
{
    return DataRoot().IsEmpty();
}

void Log(const char* title, const char* detail)
{
    if (LogGoesNowhere())
        return;
    // Details may come from the service: no forged lines.
    LogMessage(LogCloud, title, detail ? PeerText(detail, 1024).GetText() : "");
}

void LogBegin(const char* name)
{
    if (LogGoesNowhere())
        return;
    String title("--------\n");
    title.Append(name);
    title.Append(" Begin");
    Log(title.GetText(), GetNowText());
}

void LogEnd(const char* name)
{
    if (LogGoesNowhere())
        return;
    String title("\t");
    title.Append(name);
    title.Append(" End");
    Log(title.GetText(), GetNowText());
}

bool GetUtcTime()
{
    String address;
    if (!MakeAddress("get_utc_time", address))
        return false;
    String reply;
    return HttpGet(address.GetText(), "", "", reply, TransferLimits::kSmallText) && reply.GetCount() > 18;
}

ProjectCheck CheckProject(const char* projectId)
{
    LogBegin("CheckProject");
    Log("\tProjectID", projectId);
    String body;
    AppendBodyHead(body, false);
    body.Append(",\"projectId\":");
    body.AppendJson(projectId);
    body.Append("}");
    String reply;
    if (!Post("cloud/check_project", body, reply)) {
        LogMessage(LogNote, "CheckProject", PeerText(reply.GetText()).GetText());
        return ProjectCheck::NoAnswer;
    }
    bool result = false;
    bool ok = ReadReply(reply, false, [&](int token, const String& name, const String& value, int depth) {
        if (token == JsonReader::kValue && depth == 0 && CompareText(name.GetText(), "result", false) == 0)
            result = CompareText(value.GetText(), "1", false) == 0;
        return true;
    });
    if (!ok)
        return ProjectCheck::NoAnswer;
    LogEnd("CheckProject");
    return result ? ProjectCheck::InCloud : ProjectCheck::NotInCloud;
}

} // namespace Cloud
