#include "cloud/CloudTransfer.h"

#include "cloud/Cloud.h"
#include "foundation/AppGlobals.h"
#include "foundation/Base64.h"
#include "foundation/CallTrace.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/WholeFileSave.h"
#include "foundation/Workers.h"
#include "platform/FileSystem.h"
#include "foundation/UiTasks.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> pauseMs {1000};
// Sizes travel as 32-bit signed numbers.
constexpr int64_t kLargestFile = 0x7FFFFFFF;

void PauseAfterFailure()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs.load()));
}

// A decimal integer and nothing else.
bool ReadNumber(const String& text, int64_t& out)
{
    const char* p = text.GetText();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (!*p)
        return false;
    int64_t n = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9' || n > (int64_t(1) << 40))
            return false;
        n = n * 10 + (*p - '0');
    }
    out = negative ? -n : n;
    return true;
}

// Standard base64 with "=" padding only at its end.
bool IsBase64(const char* text, int length)
{
    if (length % 4 != 0)
        return false;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/';
        if (letter)
            continue;
        if (c != '=' || i < length - 2 || (i == length - 2 && text[length - 1] != '='))
            return false;
    }
    return true;
}

// The file a transfer writes, kept under the data root until it is complete
// and then put over its target in one step: a stopped, failed or killed
// transfer leaves the old target and nothing of the new file beside it. A
// note beside the part says which file it is and how much of it is stored;
// each chunk is on the disk before it is acknowledged, so a receiver killed
// mid-file goes on from there at its next start (the relay keeps every
// chunk not yet acknowledged).
struct Incoming {
    std::string part, note, root, relative;
    bool open = false;
    int64_t size = 0;
    int64_t written = 0;
    // A file finished whose last chunk is not yet acknowledged.
    int64_t finishedSize = -1;

    Incoming(int senderId, const std::string& localRoot)
        : root(localRoot)
    {
        // Without a data root (a tool run) the receiving folder keeps it.
        const std::string folder = (DataRoot().IsEmpty() ? localRoot : std::string(DataRoot().GetText())) + "Transfers/";
        CreateFolders(folder.c_str());
        part = folder + "from-" + std::to_string(senderId) + ".part";
        note = folder + "from-" + std::to_string(senderId) + ".txt";
    }

    bool SaveNote()
    {
        const std::string text = relative + "\n" + std::to_string(size) + "\n" + std::to_string(written) + "\n"
            + (open ? "part" : "finished") + "\n";
        return Saved(SaveWholeFile(note.c_str(), text.data(), text.size()));
    }
    // Takes up what an earlier run left: a part to go on with, or a
    // finished file whose last acknowledgement never went.
    void Resume()
    {
        File file;
        if (!file.Open(note.c_str(), File::kRead, 0))
            return;
        String lines[4];
        for (String& line : lines)
            file.ReadLine(line);
        file.Close();
        int64_t announced = -1, stored = -1;
        // The first line that does not read; the file starts over, said once.
        int bad = 0;
        if (!Cloud::IsSafeRelativePath(lines[0].GetText(), lines[0].GetLength()))
            bad = 1;
        else if (!ReadCount(lines[1], announced))
            bad = 2;
        else if (!ReadCount(lines[2], stored) || stored > announced)
            bad = 3;
        else if (CompareText(lines[3].GetText(), "part", false) != 0
            && CompareText(lines[3].GetText(), "finished", false) != 0)
            bad = 4;
        if (bad) {
            Fail(FileError::Damaged, note.c_str(), "line " + std::to_string(bad));
            Forget();
            return;
        }
        relative = lines[0].GetText();
        size = announced;
        if (CompareText(lines[3].GetText(), "finished", false) == 0 && stored == announced) {
            finishedSize = announced;
            return;
        }
        Platform::PathStat stat;
        // A chunk written and not noted is cut off: the relay sends it again.
        if (CompareText(lines[3].GetText(), "part", false) != 0 || !Platform::StatPath(part, stat)
            || stat.size < stored || (stat.size > stored && !Platform::ResizeFile(part, stored))) {
            Forget();
            return;
        }
        written = stored;
        open = true;
    }
    bool Start(const char* path, int64_t announced)
    {
        Drop();
        relative = path;
        size = announced;
        written = 0;
        finishedSize = -1;
        File file;
        open = file.Open(part.c_str(), File::kWrite, 0) && file.Close();
        return open;
    }
    bool Write(const String& data, int length)
    {
        // A chunk without data, or beyond the announced size, is no chunk.
        if (!open || length <= 0 || written + length > size)
            return false;
        File file;
        if (!file.Open(part.c_str(), File::kAppend, 0) || !file.WriteExact(data.GetData(), length) || !file.Close()
            || !Platform::SyncFile(part))
            return false;
        written += length;
        return SaveNote();
    }
    // Puts the complete file over its target.
    bool Finish()
    {
        const std::string target = root + relative;
        bool moved = File::ReplaceFile(part.c_str(), target.c_str(), true);
        if (!moved) {
            // Another file system: copied over through the whole-file save.
            const std::string from = part;
            moved = Saved(SaveWholeFile(target.c_str(), [&from](File& out) {
                File in;
                if (!in.Open(from.c_str(), File::kRead, 0))
                    return false;
                std::vector<char> buffer(1 << 16);
                int n = 0;
                while ((n = in.Read(buffer.data(), int(buffer.size()))) > 0)
                    if (!out.WriteExact(buffer.data(), n))
                        return false;
                return n == 0 && in.Close();
            }));
            Platform::RemoveFile(part);
        }
        open = false;
        finishedSize = size;
        if (!moved) {
            Forget();
            return false;
        }
        SaveNote();
        return true;
    }
    void Drop()
    {
        if (open)
            Platform::RemoveFile(part);
        open = false;
        Forget();
    }
    // Nothing left to go on with.
    void Forget()
    {
        finishedSize = -1;
        Platform::RemoveFile(note);
    }

    static bool ReadCount(const String& text, int64_t& out)
    {
        return ReadNumber(text, out) && out >= 0 && out <= kLargestFile;
    }
};

template <typename Request, typename Body>
bool StartTransferWorker(Request* request, Body body)
{
    if (Workers::Start([request, body] { body(request); }))
        return true;
    delete request;
    return false;
}

void TellOnInterface(int kind, const char* title, const char* detail)
{
    std::string t(title), d(detail);
    if (!PostUiTask([kind, t, d] { LogMessage(kind, t.c_str(), d.c_str()); }))
        LogMessage(kind, title, detail);
}

} // namespace

namespace Cloud {

void SetTransferPause(int ms)
{
    pauseMs = ms;
}

bool IsSafeRelativePath(const char* path, int length)
{
    if (!path || length <= 0 || int(std::strlen(path)) != length)
        return false;
    if (path[0] == '/')
        return false;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 32 || c == 127 || c == '\\' || c == ':')
            return false;
    }
    // No ".." segment, no empty name at the end.
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && path[end] != '/')
            ++end;
        const int n = end - start;
        if ((n == 2 && path[start] == '.' && path[start + 1] == '.') || (end == length && n == 0))
            return false;
        start = end + 1;
    }
    return true;
}

bool SendFile(int receiverId, int mode, const char* chunk, int chunkLength, int transmittedSize,
    const char* relativePath, int size, const char* rootPath, const char* message, HttpKeptConnection* kept)
{
    LogBegin("SendFile");
    String body;
    AppendBodyHead(body, true);
    body.Append(",\"receiverId\":");
    body.AppendInt(receiverId);
    body.Append(",\"mode\":");
    body.AppendInt(mode);
    if (rootPath) {
        body.Append(",\"rootPath\":");
        body.AppendJson(rootPath);
    }
    if (message) {
        body.Append(",\"message\":");
        body.AppendJson(message);
    }
    if (relativePath) {
        body.Append(",\"relativePath\":");
        body.AppendJson(relativePath);
    }
    if (size != 0) {
        body.Append(",\"size\":");
        body.AppendInt(size);
    }
    body.Append(",\"transmittedSize\":");
    body.AppendInt(transmittedSize);
    body.Append(",\"data\":\"");
    if (chunkLength > 0) {
        String text;
        Base64Encode(chunk, chunkLength, text);
        body.Append(text.GetText());
    }
    body.Append("\"}");
    String reply;
    if (!Post("cloud/send_file", body, reply, kept))
        return false;
    int code = 0;
    if (!ReadReply(reply, false, nullptr, &code))
        return false;
    LogEnd("SendFile");
    return true;
}

bool ReceiveFile(int senderId, int mode, ReceivedChunk& out, HttpKeptConnection* kept)
{
    out = ReceivedChunk();
    LogBegin("ReceiveFile");
    String body;
    AppendBodyHead(body, true);
    body.Append(",\"senderId\":");
    body.AppendInt(senderId);
    body.Append(",\"mode\":");
    body.AppendInt(mode);
    body.Append("}");
    String reply;
    if (!Post("cloud/receive_file", body, reply, kept))
        return false;
    int code = 0;
    const bool ok = ReadReply(
        reply, false,
        [&out](int token, const String& name, const String& value, int depth) {
            if (token != JsonReader::kValue || depth != 0)
                return true;
            const char* key = name.GetText();
            int64_t number = 0;
            if (CompareText(key, "rootPath", false) == 0) {
                out.rootPath.Assign(value);
            } else if (CompareText(key, "message", false) == 0) {
                out.message.Assign(value);
            } else if (CompareText(key, "relativePath", false) == 0) {
                out.relativePath.Assign(value);
            } else if (CompareText(key, "status", false) == 0) {
                if (ReadNumber(value, number) && number >= -1 && number <= 1000)
                    out.status = int(number);
                else
                    out.bad = true;
            } else if (CompareText(key, "size", false) == 0) {
                if (!ReadNumber(value, out.size) || out.size < 0 || out.size > kLargestFile)
                    out.bad = true;
            } else if (CompareText(key, "transmittedSize", false) == 0) {
                if (!ReadNumber(value, out.transmittedSize) || out.transmittedSize < 0
                    || out.transmittedSize > kLargestFile)
                    out.bad = true;
            } else if (CompareText(key, "data", false) == 0) {
                const int length = value.GetLength();
                if (!IsBase64(value.GetText(), length)) {
                    out.bad = true;
                } else if (length > 0) {
                    out.dataLength = Base64Decode(value.GetText(), length, out.data);
                    if (out.dataLength > kTransferChunk)
                        out.bad = true;
                }
            }
            return true;
        },
        &code);
    out.errorCode = code;
    if (!ok)
        return false;
    LogEnd("ReceiveFile");
    return true;
}

bool SendFiles(int receiverId, const char* rootPath, const char* message, const Array<FileInfo>& files)
{
    std::vector<char> buffer(kTransferChunk);
    HttpKeptConnection kept;
    int failures = 0;
    int counted = 0;
    for (int index = 0; index < files.GetCount() && failures < kTransferFailures; ++index) {
        const FileInfo& entry = files[index];
        std::string local = std::string(rootPath ? rootPath : "") + entry.text4.GetText() + entry.name.GetText();
        // Sizes travel as 32-bit numbers: a larger file is not sent.
        if (entry.size > kLargestFile || entry.size < 0)
            continue;
        File file;
        if (!file.Open(local.c_str(), File::kRead, 0))
            continue;
        const int size = int(entry.size);
        const std::string relative = std::string(entry.text3.GetText()) + entry.name.GetText();
        int transmitted = 0;
        int length = 0;
        bool retry = false;
        bool early = false;
        while (transmitted < size && failures < kTransferFailures) {
            if (!retry) {
                const int want = std::min(kTransferChunk, size - transmitted);
                length = file.Read(buffer.data(), want);
                if (length <= 0) {
                    early = true;
                    break;
                }
            }
            bool ok;
            if (transmitted == 0) {
                const bool first = index == 0;
                ok = SendFile(receiverId, first ? 0 : 1, buffer.data(), length, length, relative.c_str(), size,
                    first ? rootPath : nullptr, first ? message : nullptr, &kept);
            } else {
                ok = SendFile(
                    receiverId, 2, buffer.data(), length, transmitted + length, nullptr, 0, nullptr, nullptr, &kept);
            }
            if (ok) {
                transmitted += length;
                failures = 0;
                retry = false;
            } else {
                PauseAfterFailure();
                ++failures;
                retry = true;
            }
        }
        file.Close();
        // A file that ended before its size did not go whole.
        if (failures < kTransferFailures && !early)
            ++counted;
    }
    if (counted > 0) {
        while (!SendFile(receiverId, 3, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, &kept)) {
            if (failures >= kTransferFailures)
                break;
            PauseAfterFailure();
            ++failures;
        }
    }
    return counted == files.GetCount() && failures < kTransferFailures;
}

bool ReceiveFiles(int senderId, const char* localRoot)
{
    const std::string root(localRoot ? localRoot : "");
    int mode = 0;
    int failures = 0;
    int status = -1;
    bool failed = false;
    Incoming incoming(senderId, root);
    incoming.Resume();
    HttpKeptConnection kept;
    while (failures < kTransferFailures && !failed) {
        ReceivedChunk chunk;
        if (!ReceiveFile(senderId, mode, chunk, &kept)) {
            status = chunk.status;
            PauseAfterFailure();
            ++failures;
            if (chunk.status > 2)
                break;
            continue;
        }
        mode = 1;
        status = chunk.status;
        if (chunk.bad) {
            failed = true;
            break;
        }
        if (status == 0 || status == 1) {
            if (status == 0 && !chunk.message.IsEmpty())
                LogMessage(LogInformation, "File transfer message from the sender:", chunk.message.GetText());
            const char* relative = chunk.relativePath.GetText();
            String folder;
            // A path that leaves the chosen folder is refused like a folder
            // that cannot be made.
            if (!IsSafeRelativePath(relative, chunk.relativePath.GetLength())
                || chunk.transmittedSize != chunk.dataLength) {
                failed = true;
                break;
            }
            if (GetFolderOfPath(relative, folder) && !folder.IsEmpty()
                && CreateFolders((root + folder.GetText()).c_str()) < 0) {
                failed = true;
                break;
            }
            // A file begun and not finished does not replace its target. Its
            // own first chunk again (the reply to it was lost) starts it over,
            // and so does a transfer the sender started anew (mode 0).
            if (incoming.open && status == 1 && incoming.relative != relative) {
                incoming.Drop();
                failed = true;
                break;
            }
            if (!incoming.Start(relative, chunk.size) || !incoming.Write(chunk.data, chunk.dataLength)) {
                incoming.Drop();
                failed = true;
                break;
            }
        } else if (status == 2) {
            // The same chunk again (its sending was repeated, or its
            // acknowledgement never went): written once, the last chunk of a
            // finished file too.
            if (!incoming.open) {
                if (chunk.transmittedSize != incoming.finishedSize) {
                    failed = true;
                    break;
                }
            } else if (chunk.transmittedSize != incoming.written) {
                if (chunk.transmittedSize != incoming.written + chunk.dataLength
                    || !incoming.Write(chunk.data, chunk.dataLength)) {
                    incoming.Drop();
                    failed = true;
                    break;
                }
            }
        } else {
            break;
        }
        if (incoming.open && incoming.written == incoming.size && !incoming.Finish()) {
            failed = true;
            break;
        }
        ReceivedChunk ack;
        bool acknowledged = false;
        for (int repeat = 0; repeat < kTransferFailures; ++repeat) {
            if (ReceiveFile(senderId, 2, ack, &kept)) {
                acknowledged = true;
                break;
            }
            // Nothing left to acknowledge after a try whose reply was lost:
            // that try went.
            if (repeat > 0 && ack.errorCode == 5002) {
                acknowledged = true;
                ack.status = status;
                break;
            }
            PauseAfterFailure();
        }
        status = ack.status;
        if (!acknowledged)
            break;
        // The finished file's last chunk left the relay: a later run has
        // nothing to take up (this one still takes a repeat of it).
        if (!incoming.open && incoming.finishedSize >= 0)
            Platform::RemoveFile(incoming.note);
        failures = 0;
        if (status > 2)
            break;
    }
    const bool unfinished = incoming.open;
    // A bad chunk or a transfer ended mid-file leaves nothing to go on
    // with; a file cut by the network waits for the next receive.
    if (failed || status == 3)
        incoming.Drop();
    return !failed && !unfinished && status == 3;
}

unsigned SendFilesAsync(FileSendRequest* request)
{
    InstallCrashHandler();
    CallTrace trace("Cloud::SendFilesAsync");
    std::unique_ptr<FileSendRequest> owned(request);
    if (!request)
        return 0;
    if (SendFiles(request->receiverId, request->rootPath.GetText(), request->message.GetText(), request->files))
        TellOnInterface(LogInformation, "File sending was successful!", "All selected files were sent successfully.");
    else
        TellOnInterface(LogWarning, "File sending failed!", "One or more files could not be sent.");
    return 0;
}

unsigned ReceiveFilesAsync(FileReceiveRequest* request)
{
    InstallCrashHandler();
    CallTrace trace("Cloud::ReceiveFilesAsync");
    std::unique_ptr<FileReceiveRequest> owned(request);
    if (!request)
        return 0;
    if (ReceiveFiles(request->senderId, request->localRoot.GetText()))
        TellOnInterface(LogInformation, "File receiving was successful!", "All files were received successfully.");
    else
        TellOnInterface(LogWarning, "File receiving failed!", "One or more files could not be received.");
    return 0;
}

bool StartSendFiles(FileSendRequest* request)
{
    return StartTransferWorker(request, [](FileSendRequest* r) { SendFilesAsync(r); });
}

bool StartReceiveFiles(FileReceiveRequest* request)
{
    return StartTransferWorker(request, [](FileReceiveRequest* r) { ReceiveFilesAsync(r); });
}

} // namespace Cloud
