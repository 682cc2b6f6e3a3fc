#include "cloud/CloudVersion.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/Downloads.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The reply is compared with this form only; its letters ignore case.
const char kReplyHead[] = "showvolinversion({\"version\":\"";
const char kReplyTail[] = "\"})";
// More than any version the site will publish.
constexpr int kMostVersionParts = 8;
// A crash log beyond this is not sent; it stays for the user to look at.
constexpr int64_t kCrashLogLimit = int64_t(32) << 20;

std::mutex versionLock;
std::string crashReportOverride;


char FoldLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

std::string WithClosingSlash(std::string s)
{
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

std::string WorkFolder()
{
    std::string folder(SettingsData::Get().WorkingFolder.GetText());
    if (folder.empty() || FileExists(folder.c_str()) != 2)
        folder = DataRoot().GetText();
    return WithClosingSlash(folder);
}

// The numbers of "vN.N...", or false when the text is not of that form.
bool VersionNumbers(const std::string& text, std::vector<long long>& numbers)
{
    numbers.clear();
    if (text.size() < 2 || FoldLetter(text[0]) != 'v')
        return false;
    long long n = 0;
    int digits = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '.';
        if (c >= '0' && c <= '9') {
            if (++digits > 9)
                return false;
            n = n * 10 + (c - '0');
        } else if (c == '.' && digits > 0) {
            if (int(numbers.size()) == kMostVersionParts)
                return false;
            numbers.push_back(n);
            n = 0;
            digits = 0;
        } else {
            return false;
        }
    }
    return true;
}

// Appends the notes of the change log of the settings' language, fetched
// into the working folder. False when the worker must end without posting:
// the log arrived but cannot be read.
bool AppendNotes(std::string& text)
{
    const char* name = Cloud::ChangeLogFileName(SettingsData::Get().language.LangEnum.GetInt());
    String url;
    Cloud::ChangeLogAddress(name, url);
    const std::string folder = WorkFolder();
    if (!DownloadFile(url.GetText(), "", "", folder.c_str(), name, false, TransferLimits::kSmallText))
        return true;
    std::string notes;
    if (!Cloud::ReadChangeLogNotes((folder + name).c_str(), notes))
        return false;
    text += notes;
    return true;
}

// The first byte of [start, stop) that is no part of UTF-8 text (a control
// character other than a tab, a broken sequence), npos when all are.
size_t FirstBadTextByte(const std::string& bytes, size_t start, size_t stop)
{
    for (size_t i = start; i < stop;) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return i;
            ++i;
            continue;
        }
        const int more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (more < 0 || stop - i <= size_t(more))
            return i;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(bytes[i + size_t(k)]) & 0xC0) != 0x80)
                return i;
        i += size_t(more) + 1;
    }
    return std::string::npos;
}

void PostUpdate(const std::string& text)
{
    GetCore().PostRequest(RequestDesktopSoftwareUpdate, text.c_str());
    GetCore().ScheduleRedraw();
}

} // namespace

namespace Cloud {

std::string OwnVersion()
{
    return std::string("v1.") + GetBuildDate(false);
}

bool ReplyVersion(const String& reply, std::string& version)
{
    version.clear();
    const char* data = reply.GetData();
    const int count = data ? reply.GetCount() : 0;
    const int head = int(sizeof kReplyHead) - 1;
    const int tail = int(sizeof kReplyTail) - 1;
    if (count < head + tail + 1)
        return false;
    for (int i = 0; i < head; ++i)
        if (FoldLetter(data[i]) != kReplyHead[i])
            return false;
    if (std::memcmp(data + count - tail, kReplyTail, size_t(tail)) != 0)
        return false;
    std::string inside(data + head, size_t(count - head - tail));
    std::vector<long long> numbers;
    if (!VersionNumbers(inside, numbers))
        return false;
    version = inside;
    return true;
}

bool IsNewerVersion(const std::string& published, const std::string& own)
{
    std::vector<long long> a, b;
    if (!VersionNumbers(published, a) || !VersionNumbers(own, b))
        return false;
    // A missing part counts as 0: v1.2 and v1.2.0 are the same.
    const size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a > b;
}

std::string UpdateSiteUrl()
{
    std::string site(SettingsData::CopyText(SettingsData::Get().app.UpdateSiteUrl).GetText());
    if (site.empty())
        site = kDefaultUpdateSiteUrl;
    return WithClosingSlash(site);
}

const char* ChangeLogFileName(int language)
{
    return language == 2 ? "ravolin_changelog_hu.txt" : "ravolin_changelog_en.txt";
}

void ChangeLogAddress(const char* fileName, String& out)
{
    out.Set((UpdateSiteUrl() + "downloads/documents/" + fileName).c_str());
}

void PublishedVersion(const char* text, String& out)
{
    out.Clear();
    const std::string t(text ? text : "");
    const size_t colon = t.find(':');
    const size_t start = colon == std::string::npos ? 1 : colon + 2;
    const size_t brace = t.find('}');
    if (brace == std::string::npos || brace == 0)
        return;
    const size_t end = brace - 1;
    if (end > start)
        out.Set(t.substr(start, end - start).c_str());
}

bool ReadChangeLogNotes(const char* path, std::string& notes, std::string* version)
{
    notes.clear();
    if (version)
        version->clear();
    if (!path || FileExists(path) != 1)
        return Fail(FileError::CannotOpen, path);
    const int64_t size = GetFileSize(path);
    if (size < 0 || size > TransferLimits::kSmallText.maxBytes)
        return Fail(FileError::CannotLoad, path,
            "larger than " + std::to_string(TransferLimits::kSmallText.maxBytes) + " bytes");
    File file;
    std::string bytes(size_t(size), '\0');
    if (!file.Open(path, File::kRead, 0) || (size > 0 && !file.ReadExact(bytes.data(), int(size))))
        return Fail(FileError::CannotOpen, path);
    if (bytes.empty())
        return Fail(FileError::Damaged, path, "empty");
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The first two lines are the title and the date; the notes run from
    // the third to the first empty line.
    for (int line = 1;; ++line) {
        if (start >= bytes.size()) {
            if (line > 3)
                return true;
            if (version)
                version->clear();
            return Fail(FileError::Damaged, path, "ends at line " + std::to_string(line - 1) + ", before the notes");
        }
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        size_t stop = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
        const size_t bad = FirstBadTextByte(bytes, start, stop);
        if (bad != std::string::npos) {
            notes.clear(); // never the notes before the damage alone
            if (version)
                version->clear();
            return Fail(FileError::Damaged, path,
                "line " + std::to_string(line) + ", byte " + std::to_string(bad) + " is no text");
        }
        if (line == 1 && version)
            version->assign(bytes, start, std::min(bytes.find(' ', start), stop) - start);
        if (line >= 3) {
            if (stop == start)
                return true;
            notes.append(bytes, start, stop - start);
            notes += "\n\n";
        }
        start = end + 1;
    }
}

unsigned GetVolinVersionAsync()
{
    InstallCrashHandler();
    CallTrace trace("Cloud::GetVolinVersionAsync");
    String reply;
    const std::string url = UpdateSiteUrl() + "php/get_volin_version.php";
    if (!HttpGet(url.c_str(), "", "", reply, TransferLimits::kSmallText))
        return 0;
    std::string published;
    if (ReplyVersion(reply, published) && IsNewerVersion(published, OwnVersion())) {
        LogMessage(LogInformation, "New Ravolin version is available.", "Please upgrade your application!");
        std::string text(reply.GetData(), size_t(reply.GetCount()));
        if (!AppendNotes(text))
            return 0;
        PostUpdate(text);
    }
    String stored = SettingsData::CopyText(SettingsData::Get().app.Appbuildnumber);
    if (CompareText(stored.GetText(), GetBuildDate(true), false) != 0) {
        std::string text = "Update:";
        if (!AppendNotes(text))
            return 0;
        PostUpdate(text);
    }
    return 0;
}

unsigned SendCrashlogAsync(String* path)
{
    CallTrace trace("Cloud::SendCrashlogAsync");
    InstallCrashHandler();
    std::unique_ptr<String> owned(path);
    if (!path)
        return 0;
    // A log that cannot be read whole is said and kept for the user.
    const char* name = path->GetText();
    File file;
    if (FileExists(name) != 1 || !file.Open(name, File::kRead, 0)) {
        Fail(FileError::CannotOpen, name);
        return 0;
    }
    const int64_t size = GetFileSize(name);
    if (size > kCrashLogLimit) {
        Fail(FileError::CannotLoad, name, "larger than " + std::to_string(kCrashLogLimit) + " bytes, not sent");
        return 0;
    }
    std::string bytes;
    std::vector<char> buffer(102400);
    // The log as large as it was found, never past the limit.
    while (int64_t(bytes.size()) < size) {
        const int want = int(std::min<int64_t>(int64_t(buffer.size()), size - int64_t(bytes.size())));
        const int n = file.Read(buffer.data(), want);
        if (n <= 0)
            break;
        bytes.append(buffer.data(), size_t(n));
    }
    file.Close();
    if (int64_t(bytes.size()) < size) {
        Fail(FileError::CannotLoad, name,
            "reading stopped at byte " + std::to_string(bytes.size()) + " of " + std::to_string(size));
        return 0;
    }
    // A crash while the log was written leaves runs of 0 bytes in it.
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        Fail(FileError::Damaged, name, "byte " + std::to_string(nul) + " is 0, not sent");
        return 0;
    }
    if (bytes.size() < 2) {
        DeletePath(path->GetText());
        return 0;
    }
    // Posted as bytes: no terminator travels with them.
    String content;
    if (!content.SetLength(int(bytes.size())))
        return 0;
    std::memcpy(content.GetData(), bytes.data(), bytes.size());
    String reply;
    const std::string address = CrashReportAddress();
    if (HttpPost(address.c_str(), content, reply) && reply.GetData() && reply.GetCount() > 0
        && reply.GetData()[0] == '1')
        DeletePath(path->GetText());
    return 0;
}

bool StartVersionCheck()
{
    return Workers::Start([] { GetVolinVersionAsync(); });
}

bool StartCrashLogSend(const char* path)
{
    if (!path || !*path)
        return false;
    auto* copy = new String(path);
    if (Workers::Start([copy] { SendCrashlogAsync(copy); }))
        return true;
    delete copy;
    return false;
}

std::string CrashReportAddress()
{
    {
        std::lock_guard<std::mutex> hold(versionLock);
        if (!crashReportOverride.empty())
            return crashReportOverride;
    }
    // The web API host of the built-in service address; the setting of the
    // cloud address does not move it.
    std::string base(kDefaultCloudBaseUrl);
    const size_t host = base.find("://");
    const size_t slash = base.find('/', host == std::string::npos ? 0 : host + 3);
    return "https://" + base.substr(host + 3, slash - host - 3) + "/hu/api/crash_report";
}

void SetCrashReportAddress(const char* url)
{
    std::lock_guard<std::mutex> hold(versionLock);
    crashReportOverride = url ? url : "";
}

} // namespace Cloud
