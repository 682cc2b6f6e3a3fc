// The project file and the private group file.
#include "features/FieldCalculation.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/WholeFileSave.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/ProjectBlock.h"
#include "platform/FileSystem.h"
#include "settings/SettingsData.h"

#include <cstring>

namespace {

constexpr int kUtf8 = 1209;

// Set by each project load; read on the interface thread.
bool g_projectOwner = true;

// A text file whose keys are written and read relative to the project
// file, whatever file the bytes come from.
class ProjectText : public File {
public:
    void KeysRelativeTo(const char* projectPath) { m_path.Set(projectPath); }
};

// Project texts keep their file's old temporary name.
SaveResult SaveProjectText(const char* path, const char* keysRelativeTo, const std::function<bool(File&)>& body)
{
    WholeFileOptions options;
    options.flags = File::kText;
    options.codePage = kUtf8;
    options.tempSuffix = ".tmp";
    options.pathSeen = keysRelativeTo;
    return SaveWholeFile(path, body, options);
}

bool WriteLine(File& file, int indent, const char* text)
{
    String line;
    for (int k = 0; k < indent; ++k)
        line.AppendChar('\t');
    line.Append(text);
    return file.WriteLine(line.GetText());
}

// The first word, and the rest after one blank.
void SplitFirstBlank(const String& line, String& first, String& rest)
{
    const char* text = line.GetText();
    text = text ? text : "";
    while (*text == ' ' || *text == '\t')
        ++text;
    const char* blank = std::strchr(text, ' ');
    if (!blank) {
        first.Set(text);
        rest.Set("");
        return;
    }
    std::string head(text, blank);
    first.Set(head.c_str());
    rest.Set(blank + 1);
}

// "line N" of the line a reader took last, or "ends at line N" when that
// was the file's last: a cut file reads as one.
std::string PlaceOf(const char* path, int64_t position)
{
    const int line = LineBeforeByte(path, position);
    const int64_t size = GetFileSize(path);
    return std::string(position >= 0 && position >= size ? "ends at line " : "line ") + std::to_string(line);
}

// A layer block of a kind no class reads, with the place of its line.
void UnknownBlock(const char* path, int64_t position, const String& kind)
{
    const std::string detail = std::string(kind.GetText() ? kind.GetText() : "") + ": " + path + ", "
        + PlaceOf(path, position);
    LogMessage(LogWarning, "Layer's loading failed!", detail.c_str());
}

const char* NameOf(const Layer* layer)
{
    const char* name = layer ? layer->Name.GetText() : nullptr;
    return name ? name : "";
}

} // namespace

bool ProjectOwner()
{
    return g_projectOwner;
}

bool StartsWithEnd(const String& line)
{
    const char* p = line.GetText();
    if (!p)
        return false;
    while (*p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    return String(p).FindNoCase("End") == 0;
}

bool Map::SaveProject(const char* file, int mode)
{
    CallTrace trace("Map::SaveProject");
    if (!file || !*file)
        return false;
    if (!SaveProjectTo(file, mode)) {
        LogMessage(LogError, "Project's saving failed!", file);
        return false;
    }
    SavePrivateGroupFor(file);
    return true;
}

bool Map::SaveProjectTo(const char* file, int mode)
{
    Source.SetText(file);
    return Saved(SaveProjectText(file, file, [&](File& out) {
        bool ok = WriteLine(out, 0, "Begin Project");
        ok = LayerGroup::SaveProject(&out, 1, mode) && ok;
        ok = WriteLine(out, 1, "Begin Projection") && ok;
        ok = projection.SaveProject(out) && ok;
        ok = WriteLine(out, 1, "End Projection") && ok;
        ok = WriteLine(out, 1, "Begin EditLayers") && ok;
        const struct {
            const char* key;
            const Layer* layer;
        } pointers[] = {
            {"DrawLayer=", EditLayers().drawLayer},
            {"SurveyLayer=", EditLayers().surveyLayer},
            {"CoGoLayer=", EditLayers().cogoLayer},
            {"GisLayer=", EditLayers().gisLayer},
            {"InfoLayer=", EditLayers().infoLayer},
            {"RasterLayer=", EditLayers().rasterLayer},
        };
        for (const auto& p : pointers) {
            if (!p.layer)
                continue;
            String line(p.key);
            line.Append(NameOf(p.layer));
            ok = WriteLine(out, 2, line.GetText()) && ok;
        }
        ok = WriteLine(out, 1, "End EditLayers") && ok;
        ok = WriteLine(out, 0, "End Project") && ok;
        return ok;
    }));
}

bool Map::LoadProject(const char* file, int* changedRecordsOut, int* changedLayersOut, int mode)
{
    CallTrace trace("Map::LoadProject");
    if (changedRecordsOut)
        *changedRecordsOut = 0;
    if (changedLayersOut)
        *changedLayersOut = 0;
    Parlagfu.SetText("");
    SurveyGuid().Clear();
    String guid;
    NewGuid(guid);
    ID.SetText(guid.GetText());
    LastRefreshTime.SetReal(0);
    OwnerUser.SetText("");

    ProjectText in;
    if (!file || !in.Open(file, File::kRead | File::kText, kUtf8)) {
        LogMessage(LogGeneral, "Map::LoadProject Open Error", file ? file : "");
        return file && Fail(FileError::CannotOpen, file);
    }
    if (SaysZeroByte(file))
        return false;
    // Says where the text stopped making sense: a reader below may have
    // said what, only this knows the line.
    const auto damaged = [&in, file](const char* what) {
        return Fail(FileError::Damaged, file, PlaceOf(file, in.Tell()) + ": " + what);
    };
    String line;
    if (!in.ReadLine(line))
        return damaged("no \"Begin Project\"");
    const char* first = line.GetText();
    if (first && std::strncmp(first, "\xEF\xBB\xBF", 3) == 0)
        line.Set(first + 3);
    if (!(line == "Begin Project") && !(line == "Begin Job"))
        return damaged("no \"Begin Project\"");

    // Every block first; the layers' data opens below, once the projection
    // is known (a layer file in longitude and latitude is converted as read).
    bool layersRead = LayerGroup::ReadBlock(&in, &line, mode);
    if (!layersRead)
        damaged("a layer block");
    bool hadPrivateGroup = GetPrivateGroup() != nullptr;

    String word;
    String rest;
    SplitFirstBlank(line, word, rest);
    // The tree stops at a layer block it has no class for. The layers after
    // it would be missing, and a save would drop them from the project file.
    if (layersRead && word == "Begin" && !(rest == "Projection")) {
        UnknownBlock(file, in.Tell(), rest);
        layersRead = false;
    }
    if (word == "Begin" && rest == "Projection") {
        if (!projection.LoadProject(in, line))
            return damaged("the projection block");
        SettingsData::AddRecentProjection(projection.properties[0].GetInt());
        if (!StartsWithEnd(line))
            return damaged("the projection block has no end");
    } else {
        projection.SetDefault();
    }
    if (projection.grid.projectionType == 100 && GeomDec.GetInt() < 8)
        GeomDec.SetInt(8);

    // A file written by hand may hold layer blocks after the projection:
    // they belong to the tree as much as those before it.
    bool more = false;
    if (word == "Begin" && rest == "Projection" && layersRead) {
        more = LayerGroup::ReadBlock(&in, &line, mode);
        SplitFirstBlank(line, word, rest);
        if (more && word == "Begin" && !(rest == "EditLayers")) {
            UnknownBlock(file, in.Tell(), rest);
            layersRead = false;
        }
    }
    if (more || in.ReadLine(line)) {
        SplitFirstBlank(line, word, rest);
        if (word == "Begin" && rest == "EditLayers") {
            String key;
            String value;
            while (in.ReadLine(line)) {
                line.SetCursor(0);
                line.ReadWord(key, " =");
                if (key == "End")
                    break;
                line.ReadWord(value, nullptr);
                // "T" and "t" may both exist: the name as written wins.
                Layer* layer = FindLayerExact(value.GetText());
                if (!layer)
                    layer = FindLayer(value.GetText());
                if (!layer)
                    continue;
                bool editable = layer->Edit.GetInt() != 0;
                bool queried = layer->Info.GetInt() != 0;
                auto* vector = dynamic_cast<LayerVector*>(layer);
                bool raster = layer->type >= TypeRasterTif && layer->type <= TypeRasterENVI;
                if (key == "DrawLayer" && editable)
                    SetDrawLayer(vector);
                else if (key == "SurveyLayer" && editable)
                    SetSurveyLayer(vector);
                else if (key == "CoGoLayer" && editable)
                    SetCogoLayer(vector);
                else if (key == "GisLayer" && editable)
                    SetGisLayer(vector);
                else if (key == "InfoLayer" && queried)
                    SetInfoLayer(layer);
                else if (key == "RasterLayer" && queried)
                    SetRasterLayer(raster ? layer : nullptr);
            }
        }
    }
    in.Close();

    // A broken tree fails the load: its data is not worth opening.
    bool result = layersRead;
    if (result) {
        LayerGroup::OpenData(mode);
        if (mode == 1)
            WriteTemplateLayers();
        CurrentProjectPath().Set(file);
    }

    CountCloudChanges();
    if (mode == 0 && result) {
        if (changedRecordsOut)
            *changedRecordsOut = changedRecords;
        if (changedLayersOut)
            *changedLayersOut = changedLayers;
    }
    CloudProjectOpen() = LastRefreshTime.GetReal() > 0;
    g_projectOwner = true;
    if (CloudProjectOpen()) {
        String user = GetCore().GetCloudUser();
        const char* owner = OwnerUser.GetText();
        if (!(user == (owner ? owner : "")))
            g_projectOwner = false;
    }
    // The private group lives in its own file; a project that names none
    // gets it back from there.
    if (mode == 0 && result && !hadPrivateGroup)
        LoadPrivateGroupFor(file);
    return result;
}

// A new project made from a template gets the data files of the layers the
// template carries as definitions only.
void Map::WriteTemplateLayers()
{
    Array<Layer*> vectors;
    EnumLayers(&vectors, TypeLayerVector, 0, false);
    for (Layer* layer : vectors) {
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (vector && vector->TemplateLayer.GetInt() != 0) {
            vector->Save(nullptr);
            vector->TemplateLayer.SetInt(0);
        }
    }
}

LayerGroup* Map::GetPrivateGroup()
{
    Array<Layer*> list;
    EnumLayers(&list, TypeLayerGroupPrivate, 0, false);
    return list.GetCount() > 0 ? static_cast<LayerGroup*>(list[0]) : nullptr;
}

void Map::PrivateGroupPathFor(const char* projectFile, String* out)
{
    String folder;
    GetFolderOfPath(projectFile ? projectFile : "", folder);
    folder.Append("PRIVATE/");
    *out = folder;
    if (FileExists(folder.GetText()) != 2 && CreateFolders(folder.GetText()) < 0)
        return;
    if (FileExists(folder.GetText()) != 2)
        return;
    out->Append("layers.rvpriv");
}

void Map::GetPrivateGroupPath(String* out)
{
    if (!out)
        return;
    String folder;
    GetProjectFolder(&folder);
    folder.Append("x");
    PrivateGroupPathFor(folder.GetText(), out);
}

bool Map::SavePrivateGroup()
{
    return SavePrivateGroupFor(CurrentProjectPath().GetText());
}

bool Map::SavePrivateGroupFor(const char* projectFile)
{
    CallTrace trace("Map::SavePrivateGroup");
    LayerGroup* group = GetPrivateGroup();
    if (!group)
        return false;
    String path;
    PrivateGroupPathFor(projectFile, &path);
    const SaveResult saved = SaveProjectText(path.GetText(), projectFile, [&](File& out) {
        bool ok = WriteLine(out, 0, "Begin LayerGroupPrivate");
        ok = group->LayerGroup::SaveProject(&out, 1, 0) && ok;
        return WriteLine(out, 0, "End LayerGroupPrivate") && ok;
    });
    if (!Saved(saved)) {
        LogMessage(LogError, "Project's saving failed!", path.GetText());
        return false;
    }
    return true;
}

bool Map::LoadPrivateGroup()
{
    return LoadPrivateGroupFor(CurrentProjectPath().GetText());
}

bool Map::LoadPrivateGroupFor(const char* projectFile)
{
    CallTrace trace("Map::LoadPrivateGroup");
    String folder;
    GetFolderOfPath(projectFile ? projectFile : "", folder);
    String path(folder.GetText());
    path.Append("PRIVATE/layers.rvpriv");
    if (FileExists(path.GetText()) != 1)
        return false;
    ProjectText in;
    if (!in.Open(path.GetText(), File::kRead | File::kText, kUtf8))
        return Fail(FileError::CannotOpen, path.GetText());
    in.KeysRelativeTo(projectFile);
    if (SaysZeroByte(path.GetText()))
        return false;
    String line;
    bool ok = in.ReadLine(line);
    const char* first = line.GetText();
    if (ok && first && std::strncmp(first, "\xEF\xBB\xBF", 3) == 0)
        line.Set(first + 3);
    ok = ok && line == "Begin LayerGroupPrivate";
    auto* group = new LayerGroup();
    group->type = TypeLayerGroupPrivate;
    if (ok && Append(group)) {
        ok = group->LoadProject(&in, &line, 0);
        if (!ok)
            Delete(group);
    } else {
        delete group;
        ok = false;
    }
    if (!ok) {
        const std::string place = std::string(path.GetText()) + ", " + PlaceOf(path.GetText(), in.Tell());
        LogMessage(LogWarning, "Layer's loading failed!", place.c_str());
    }
    return ok;
}
