#include "tables/DocumentShare.h"
#include "tables/MediaHelper.h"

#include "cloud/CloudDocument.h"
#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"
#include "foundation/BusyWorker.h"
#include "ui/files/FileSelector.h"
#include "ui/input/InputManager.h"

#include <memory>
#include <string>

namespace {

// A relative path that stays under the base folder: no empty, "." or ".."
// part, no absolute start, no backslash.
bool StaysInside(const std::string& text)
{
    if (text.empty() || text[0] == '/' || text.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace

namespace DocumentShare {

String RecordId(LayerVector* layer, const Record& record)
{
    String id;
    if (!layer || layer->LastRefreshTime.GetReal() == 0)
        return id;
    const int field = layer->table.FindField("RVID");
    if (field < 0 || field >= record.GetCount())
        return id;
    const char* value = record.GetText(field);
    id.Set(value ? value : "");
    // The value names the files: it must stay one plain name.
    String probe(id.GetText());
    probe.Append("_1");
    if (id.IsEmpty() || !IsSafeFileName(id.GetText()) || !IsSafeFileName(probe.GetText()))
        id.Clear();
    return id;
}

bool ShareDocument(const Job& job, const char* text, String& newText, HttpKeptConnection& kept, bool& failed)
{
    failed = false;
    CallTrace trace("DocumentPanel::ShareDocument");
    const std::string relative = text ? text : "";
    if (job.recordId.IsEmpty() || !StaysInside(relative))
        return false;
    const std::string full = std::string(job.baseFolder.GetText()) + relative;
    if (FileExists(full.c_str()) != 1 || !MediaHelper::MayTransfer(full.c_str(), job.baseFolder.GetText()))
        return false;
    const size_t slash = full.rfind('/');
    const std::string folder = full.substr(0, slash + 1);
    const std::string file = full.substr(slash + 1);
    // The extension of the file's own name, never a dot of a folder.
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    String base(job.recordId.GetText());
    base.Append("_1");
    String name;
    if (!NewDocName::GetNewFileName(folder.c_str(), extension.c_str(), base, name) || !IsSafeFileName(name.GetText()))
        return false;
    const std::string moved = folder + name.GetText();
    if (!MovePath(full.c_str(), moved.c_str()) || FileExists(moved.c_str()) != 1)
        return false;
    const size_t textSlash = relative.rfind('/');
    std::string result = textSlash == std::string::npos ? std::string() : relative.substr(0, textSlash + 1);
    result += name.GetText();
    if (!Cloud::UploadDocument(job.serviceUrl.GetText(), folder.c_str(), name.GetText(), kept)) {
        // Back under its old name: the item still names it. When the old
        // name was taken meanwhile, the item follows the file instead.
        if (!MovePath(moved.c_str(), full.c_str()))
            newText.Set(result.c_str());
        failed = true;
        return false;
    }
    newText.Set(result.c_str());
    return true;
}

String ShareItems(Job& job)
{
    CallTrace trace("DocumentPanel::ShareSelected");
    String list;
    // Every document goes to the one service: one handle and connection.
    HttpKeptConnection kept;
    for (Item& item : job.items) {
        const bool named = item.named
            || (!job.recordId.IsEmpty() && item.text.FindNoCase(job.recordId.GetText()) >= 0);
        String shared;
        item.failed = false;
        if (item.mark != 1 && !named) {
            const bool sent = ShareDocument(job, item.text.GetText(), shared, kept, item.failed);
            if (!shared.IsEmpty())
                item.text = shared;
            item.named = sent;
        }
        if (&item != &job.items.front())
            list.AppendChar(';');
        list.Append(item.text.GetText());
    }
    return list;
}

bool StartShare(Job job, Done done)
{
    CallTrace trace("DocumentPanel::ShareSelectedAsync");
    auto shared = std::make_shared<Job>(std::move(job));
    auto list = std::make_shared<String>();
    // The panel gets the results in the task that frees the flag, so a
    // second share (a press, on the same thread) never starts from the
    // texts before this one.
    return BusyWorker::Start("Uploading documents ... ", ProgressIconInfo,
               [shared, list] {
                   InstallCrashHandler();
                   *list = ShareItems(*shared);
                   return true;
               },
               [shared, done, list](bool) {
                   // A document the network or the service refused would
                   // otherwise look like one left out on purpose.
                   String failed;
                   for (const Item& item : shared->items)
                       if (item.failed) {
                           if (!failed.IsEmpty())
                               failed.Append(", ");
                           failed.Append(item.text.GetText());
                       }
                   if (!failed.IsEmpty())
                       LogMessage(LogWarning, "File Upload error!", failed.GetText());
                   if (done)
                       done(*shared, *list);
               })
        == BusyWorker::Started;
}

} // namespace DocumentShare
