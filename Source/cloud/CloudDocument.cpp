#include "cloud/CloudDocument.h"

#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "foundation/OrderedRuns.h"
#include "foundation/String.h"
#include "platform/PositionedFile.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

// One POST; a reply with an error status counts as a failed request.
bool PostPart(const std::string& url, const String& data, String& reply, HttpKeptConnection& kept)
{
    int status = 0;
    if (!HttpPost(url.c_str(), data, reply, TransferLimits::kCloudReply, kept, &status))
        return false;
    return status >= 200 && status < 300;
}

// A text as a request body, without its terminator.
String BodyOf(const char* text)
{
    String body(text);
    body.SetLength(body.GetLength());
    return body;
}

struct StepReply {
    bool success = false;
    String message;
    String guid;
    std::string broken; // why the reply did not read, with where it stopped
};

// The keys of the top object; anything else in the reply is the service's.
// step names the request in what broken says.
void ReadStepReply(const String& raw, StepReply& out, const char* step)
{
    std::string text(raw.GetData() ? raw.GetData() : "", size_t(raw.GetCount() > 0 ? raw.GetCount() : 0));
    const std::string answer = std::string("The service's answer to ") + step;
    const std::string of = " of " + std::to_string(text.size()) + ".";
    if (const size_t zero = text.find('\0'); zero != std::string::npos) {
        out.broken = answer + " holds a zero byte at byte " + std::to_string(zero) + of;
        return;
    }
    if (text.empty() || text[0] != '{') {
        out.broken = text.empty() ? answer + " is empty." : answer + " is no JSON object at byte 0" + of;
        return;
    }
    JsonReader json;
    json.SetText(text.c_str());
    String name, value;
    for (;;) {
        const int kind = json.Next(name, value);
        if (kind == JsonReader::kError) {
            out.broken
                = answer + " was cut short or damaged at byte " + std::to_string(json.GetOffset()) + of;
            return;
        }
        if (kind == JsonReader::kEndOfInput)
            return;
        if (kind == JsonReader::kEnd && json.GetDepth() < 0)
            return;
        if (kind != JsonReader::kValue || json.GetDepth() != 0)
            continue;
        if (name == "success")
            out.success = value == "true";
        else if (name == "message")
            out.message.Set(value.GetText());
        else if (name == "guid")
            out.guid.Set(value.GetText());
    }
}

std::string StepUrl(const char* base, const char* step, const String& guid)
{
    String url(base);
    url.Append(step);
    if (!guid.IsEmpty()) {
        url.Append("?guid=");
        // Encoded as data: the service's guid cannot add parameters.
        AppendQueryValue(url, guid.GetText());
    }
    return url.GetText();
}

} // namespace

namespace Cloud {

bool UploadDocument(const char* baseAddress, const char* folder, const char* fileName)
{
    // The document's steps share one transfer handle and connection instead
    // of setting up each request's own.
    HttpKeptConnection kept;
    return UploadDocument(baseAddress, folder, fileName, kept);
}

bool UploadDocument(const char* baseAddress, const char* folder, const char* fileName, HttpKeptConnection& kept)
{
    CallTrace trace("Cloud::UploadDocument");
    const std::string path = std::string(folder ? folder : "") + (fileName ? fileName : "");
    if (!fileName || !*fileName || FileExists(path.c_str()) != 1)
        return false;
    const int64_t size = GetFileSize(path.c_str());
    if (size < 0)
        return false;
    if (!IsSafeServiceAddress(baseAddress)) {
        // The document would travel in clear over the network.
        LogMessage(LogNote, "File Upload error!", "The service address must start with https://");
        return false;
    }

    // The chunks are read on a helper while the requests before them are
    // answered: the service's answer to the pre-upload covers the first read.
    Platform::PositionedFile in;
    if (!in.Open(path.c_str())) {
        LogMessage(LogNote, "File Upload error!", "The file cannot be read.");
        return false;
    }
    const int64_t rest = size > kFirstDocumentChunk ? size - kFirstDocumentChunk : 0;
    const int64_t chunkCount = size == 0 ? 0 : 1 + (rest + kDocumentChunk - 1) / kDocumentChunk;
    if (chunkCount > INT_MAX)
        return false;
    constexpr int kSlots = 2;
    String chunks[kSlots];
    bool whole[kSlots] = {};
    OrderedRuns reads(int(chunkCount), kSlots, [&](int r, int slot, bool) {
        const int64_t offset = r == 0 ? 0 : kFirstDocumentChunk + int64_t(r - 1) * kDocumentChunk;
        const int want = int(std::min<int64_t>(size - offset, r == 0 ? kFirstDocumentChunk : kDocumentChunk));
        // Shorter than its size said: the file changed under us.
        whole[slot] = chunks[slot].SetLength(want) && in.ReadAt(offset, chunks[slot].GetData(), size_t(want));
    });
    reads.StartHelper(); // without one, each chunk is read when it is sent

    String reply;
    if (!PostPart(StepUrl(baseAddress, "file_preupload_test", String()), BodyOf(fileName), reply, kept))
        return false;
    StepReply pre;
    ReadStepReply(reply, pre, "file_preupload_test");
    if (!pre.broken.empty()) {
        LogMessage(LogNote, "File Upload error!", pre.broken.c_str());
        return false;
    }
    if (!pre.success && !pre.message.IsEmpty()) {
        LogMessage(LogNote, "File Upload error!", PeerText(pre.message.GetText()).GetText());
        return false;
    }
    if (pre.guid.IsEmpty()) {
        LogMessage(LogNote, "File Upload error!", "GUID is empty!");
        return false;
    }

    const std::string mainUrl = StepUrl(baseAddress, "file_mainupload_test", pre.guid);
    for (int r = 0; r < reads.RunCount(); ++r) {
        const int slot = reads.Take(r);
        if (!whole[slot]) {
            LogMessage(LogNote, "File Upload error!", "The file cannot be read.");
            return false;
        }
        if (!PostPart(mainUrl, chunks[slot], reply, kept))
            return false;
        reads.Done(r);
    }

    if (!PostPart(StepUrl(baseAddress, "file_postupload_test", pre.guid), BodyOf(fileName), reply, kept))
        return false;
    // A refusal the service states is no upload.
    StepReply post;
    post.success = true;
    ReadStepReply(reply, post, "file_postupload_test");
    if (!post.broken.empty()) {
        LogMessage(LogNote, "File Upload error!", post.broken.c_str());
        return false;
    }
    if (!post.success) {
        const String why = PeerText(post.message.IsEmpty() ? fileName : post.message.GetText());
        LogMessage(LogNote, "File Upload error!", why.GetText());
        return false;
    }
    LogMessage(LogNote, "File is uploaded.", fileName);
    return true;
}

} // namespace Cloud
