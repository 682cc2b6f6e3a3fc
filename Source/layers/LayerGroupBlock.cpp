// The blocks of a group's children in the project file.
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/ProjectBlock.h"

namespace {

// Groups nest this deep at most; a deeper file is refused rather than read
// by a recursion that could run out of stack.
constexpr int kMaxGroupDepth = 64;
thread_local int t_groupDepth = 0;

struct DepthGuard {
    DepthGuard() { ++t_groupDepth; }
    ~DepthGuard() { --t_groupDepth; }
};

bool WriteBlockLine(File* file, int indent, const char* word, const char* keyword)
{
    String line;
    for (int k = 0; k < indent; ++k)
        line.AppendChar('\t');
    line.Append(word);
    line.Append(keyword);
    return file->WriteLine(line.GetText());
}

const char* SourceOf(Layer* layer)
{
    for (Property* p = layer->GetProperties(); p; p = p->next) {
        if (p->name == "Source")
            return p->GetText();
    }
    return nullptr;
}

} // namespace

bool LayerGroup::SaveProject(File* file, int indent, int mode)
{
    CallTrace trace("LayerGroup::SaveProject");
    if (!file)
        return false;
    bool ok = Layer::SaveProject(file, indent, mode);
    for (Layer* child : layers) {
        if (child->type == TypeLayerGroupPrivate)
            continue;
        const LayerTypeInfo* info = GetLayerTypeInfo(child->type);
        const char* keyword = info && info->keyword ? info->keyword : "LayerNone";
        ok = WriteBlockLine(file, indent, "Begin ", keyword) && ok;
        ok = child->SaveProject(file, indent + 1, mode) && ok;
        ok = WriteBlockLine(file, indent, "End ", keyword) && ok;
    }
    return ok;
}

// A child that failed to read or open: one whose file is there leaves the
// group, reported once (the reader's own message, else the generic one);
// one whose file is missing keeps its place and is marked so. Answers
// whether the child stayed.
bool LayerGroup::KeepFailedChild(int index, int logged)
{
    Layer* child = layers[index];
    const char* source = SourceOf(child);
    String path(source ? source : "");
    if (FileExists(path.GetText()) == 1) {
        if (LogEntryCount() == logged)
            LogMessage(LogWarning, "Layer's loading failed!", path.GetText());
        Delete(index);
        return false;
    }
    if (source)
        LogMessage(LogWarning, "File does not exist!", path.GetText());
    return true;
}

bool LayerGroup::ReadBlock(File* file, String* line, int mode)
{
    CallTrace trace("LayerGroup::ReadBlock");
    if (!file || !line)
        return false;
    DepthGuard depth;
    if (t_groupDepth > kMaxGroupDepth) {
        LogMessage(LogWarning, "Layer's loading failed!", "Layer groups are nested too deep.");
        return false;
    }
    String word;
    String keyword;
    for (;;) {
        if (!Layer::ReadBlock(file, line, mode))
            return false;
        line->SetCursor(0);
        line->ReadWord(word, " ");
        line->ReadWord(keyword, nullptr);
        if (word == "End")
            return true;
        if (!(word == "Begin"))
            continue;
        Layer* child = keyword.IsEmpty() ? nullptr : CreateLayer(keyword.GetText(), this);
        if (!child)
            return true;
        if (!Append(child)) {
            delete child;
            return false;
        }
        const int logged = LogEntryCount();
        if (!child->ReadBlock(file, line, mode) && KeepFailedChild(layers.GetCount() - 1, logged))
            child->blockDamaged = true;
        if (line->IsEmpty() || !StartsWithEnd(*line))
            return false;
    }
}

bool LayerGroup::OpenData(int mode)
{
    CallTrace trace("LayerGroup::OpenData");
    for (int k = 0; k < layers.GetCount(); ++k) {
        Layer* child = layers[k];
        if (child->blockDamaged)
            continue;
        const int logged = LogEntryCount();
        if (!child->OpenData(mode) && !KeepFailedChild(k, logged))
            --k;
    }
    return true;
}
