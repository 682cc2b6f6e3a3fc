// The common keys of a layer's block in the project file.
#include "layers/Layer.h"
#include "layers/LayerPaths.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"

#include "settings/Protection.h"

#include <cstring>

namespace {

constexpr double kMinMapScale = 0.1;
constexpr double kMaxMapScale = 1e9;
constexpr double kMaxMapCoordinate = 20050000;

const char* GeomTypeText(int geomType)
{
    switch (geomType) {
    case 1:
        return "Point";
    case 2:
        return "Line";
    case 3:
        return "Area";
    case kLayerGeomMulti:
        return "Multi";
    case kLayerGeomRaster:
        return "Raster";
    default:
        return "None";
    }
}

int GeomTypeFromText(const String& text)
{
    if (text == "Point")
        return 1;
    if (text == "Line")
        return 2;
    if (text == "Area")
        return 3;
    if (text == "Multi")
        return kLayerGeomMulti;
    if (text == "Raster")
        return kLayerGeomRaster;
    return 0;
}

double ReadRealValue(const String& value)
{
    String copy(value);
    double v = 0;
    copy.SetCursor(0);
    copy.ReadReal(v);
    return v;
}

// A line break inside a value would end the key's line early and let the
// rest of the value be read back as keys of its own.
void AppendOneLine(String& line, const char* text)
{
    if (!text)
        return;
    int start = line.GetLength();
    line.Append(text);
    for (int k = start; k < line.GetLength(); ++k) {
        if (line[k] == '\r' || line[k] == '\n')
            line[k] = ' ';
    }
}

bool WriteIndented(File* file, int indent, const String& line)
{
    String out;
    for (int k = 0; k < indent; ++k)
        out.AppendChar('\t');
    out.Append(line.GetText());
    return file->WriteLine(out.GetText());
}

} // namespace

namespace {

bool IsPasswordKey(Layer* layer, const String& key)
{
    for (Property* p = layer->GetProperties(); p; p = p->next) {
        if (p->name == key)
            return p->type == ValuePassword;
    }
    return false;
}

} // namespace

bool Layer::OpenData(int)
{
    return true;
}

bool Layer::ReadBlock(File* file, String* line, int mode)
{
    CallTrace trace("Layer::ReadBlock");
    if (!file || !line)
        return false;
    // A project text held in memory has no path of its own; the map knows
    // where the project lies.
    String projectPath(file->GetPath().GetText());
    if (projectPath.IsEmpty())
        GetProjectPath(&projectPath);
    LayerFileAccess files;
    String key;
    String value;
    while (file->ReadLine(*line)) {
        line->SetCursor(0);
        line->ReadWord(key, " =");
        if (key == "Begin" || key == "End")
            return true;
        const char* rest = line->GetCursorText();
        value.Set(rest ? rest : "");

        if (mode == 1 && key == "ID") {
            String guid;
            NewGuid(guid);
            SetProperty("ID", guid.GetText());
        } else if (mode == 1 && key == "LastRefreshTime") {
            SetProperty("LastRefreshTime", "0");
        } else if (mode == 1 && key == "OwnerUser") {
            SetProperty("OwnerUser", "");
        } else if (key == "Source") {
            String path;
            if (ResolveSourcePath(projectPath.GetText(), value.GetText(), mode, files, path))
                SetProperty("Source", path.GetText());
        } else if (key == "CdtFile") {
            String path;
            if (ResolveCdtPath(projectPath.GetText(), value.GetText(), DataRoot().GetText(), files, path)
                && files.LoadCodeLists(path.GetText()))
                SetProperty("CdtFile", path.GetText());
        } else if (key == "GeomType") {
            geomType = GeomTypeFromText(value);
        } else if (key == "Scale") {
            double v = ReadRealValue(value);
            SetProperty("Scale", v >= kMinMapScale && v <= kMaxMapScale ? value.GetText() : "100000");
        } else if (key == "East" || key == "North") {
            double v = ReadRealValue(value);
            bool inside = v >= -kMaxMapCoordinate && v <= kMaxMapCoordinate;
            SetProperty(key.GetText(), inside ? value.GetText() : "0");
        } else if (key == "LabelScale") {
            SetProperty("LabelScaleMax", value.GetText());
        } else if (IsPasswordKey(this, key)) {
            // Sealed as written below; a clear value is from an older file.
            String clear;
            bool sealed = Protection::LooksSealed(value.GetText()) && Protection::UnprotectValue(value.GetText(), clear);
            SetProperty(key.GetText(), sealed ? clear.GetText() : value.GetText());
        } else {
            SetProperty(key.GetText(), value.GetText());
        }
    }
    return false;
}

bool Layer::SaveProject(File* file, int indent, int mode)
{
    CallTrace trace("Layer::SaveProject");
    if (!file)
        return false;
    const char* projectPath = file->GetPath().GetText();
    String line;
    String stored;
    for (Property* p = GetProperties(); p; p = p->next) {
        line.Set(p->name.GetText());
        line.AppendChar('=');
        const char* text = p->GetText();
        if (mode == 1 && (p->name == "ID" || p->name == "OwnerUser")) {
            text = "";
        } else if (mode == 1 && p->name == "LastRefreshTime") {
            text = "0";
        } else if (p->name == "Source" || p->name == "CdtFile") {
            MakeStoredPath(projectPath, text, stored);
            text = stored.GetText();
        } else if (p->type == ValuePassword) {
            // Server passwords never stand in the project file in the clear;
            // one that cannot be sealed is left out.
            Protection::ProtectValue(text ? text : "", stored);
            text = stored.GetText();
        }
        AppendOneLine(line, text);
        if (!WriteIndented(file, indent, line))
            return false;
    }
    line.Set("GeomType=");
    line.Append(GeomTypeText(geomType));
    return WriteIndented(file, indent, line);
}
