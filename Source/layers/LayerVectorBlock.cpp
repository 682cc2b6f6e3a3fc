// The vector layer's block of the project file.
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/Value.h"
#include "layers/EditLayers.h"
#include "layers/LayerCloud.h"
#include "layers/LayerVector.h"
#include "layers/ProjectBlock.h"

#include <cstdlib>
#include <cstring>
#include <utility>

Array<String>& UploadedLayerIds()
{
    static Array<String> value;
    return value;
}

bool IsUploadedLayer(const char* id)
{
    if (!id || !*id)
        return false;
    for (const String& uploaded : UploadedLayerIds()) {
        if (uploaded == id)
            return true;
    }
    return false;
}

namespace {

// The key of a sub-block line: first word after blanks and tabs, ending at a
// blank, "=" or tab (that one character consumed); the rest is the value.
void SplitKey(const String& line, String& key, String& value)
{
    const char* p = line.GetText();
    if (!p)
        p = "";
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '=' && *p != '\t')
        ++p;
    std::string word(start, p);
    key.Set(word.c_str());
    if (*p)
        ++p;
    value.Set(p);
}

// Leading blanks, a sign, digits; nothing else.
int DecimalValue(const String& value)
{
    const char* p = value.GetText();
    if (!p)
        return 0;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9' && v < 1000000000)
        v = v * 10 + (*p++ - '0');
    return static_cast<int>(negative ? -v : v);
}

int StringIntValue(const String& value)
{
    String copy(value);
    int v = 0;
    copy.SetCursor(0);
    copy.ReadInt(v);
    return v;
}

int TypeFromName(const String& value)
{
    const char* p = value.GetText();
    if (!p)
        return 0;
    while (*p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    if (String(p).FindNoCase("Document") == 0)
        return ValueDocument;
    for (int code = 0; code < ValueTypeTableSize; ++code) {
        const char* name = GetValueTypeName(code);
        if (*name && value == name)
            return code;
    }
    return 0;
}

using FieldEntry = LayerVector::BlockField;

void StoreFieldKey(FieldEntry& e, const String& key, const String& value)
{
    LayerField& f = e.field;
    if (key == "Name")
        f.Name = value;
    else if (key == "Type")
        f.Type = TypeFromName(value);
    else if (key == "Width")
        f.Width = DecimalValue(value);
    else if (key == "Decimals")
        f.Decimals = DecimalValue(value);
    else if (key == "Alias")
        f.Alias = value, e.hasAlias = true;
    else if (key == "Description")
        f.Description = value, e.hasDescription = true;
    else if (key == "Default")
        f.Default = value, e.hasDefault = true;
    else if (key == "Calculate")
        f.Calculate = value, e.hasCalculate = true;
    else if (key == "Verify")
        f.Verify = value, e.hasVerify = true;
    else if (key == "Encoded")
        f.Encoded = DecimalValue(value) == 1;
    else if (key == "ReadOnly")
        f.ReadOnly = DecimalValue(value) == 1;
    else if (key == "Searchable")
        f.Searchable = DecimalValue(value) == 1;
    else if (key == "Required")
        f.Required = DecimalValue(value) == 1;
    else if (key == "Hidden")
        f.Hidden = DecimalValue(value) == 1;
    else if (key == "VisibilityExpr")
        f.VisibilityExpr = value;
    else if (key == "Codes")
        f.Codes = value;
    else if (key == "CodeMultiSelect")
        f.CodeMultiSelect = DecimalValue(value) == 1;
    else if (key == "Icon")
        f.Icon = StringIntValue(value);
    else if (key == "Group")
        f.Group = value, e.hasGroup = true;
    else if (key == "GroupIcon")
        f.GroupIcon = StringIntValue(value);
    else if (key == "Aggregate")
        f.Aggregate = value, e.hasAggregate = true;
}

// Reads the lines of a sub-block up to the one whose key is "End"; false
// when the file ends first.
template <typename Store>
bool ReadSubBlock(File* file, String* line, Store store)
{
    String key;
    String value;
    while (file->ReadLine(*line)) {
        SplitKey(*line, key, value);
        if (key == "End")
            return true;
        store(key, value);
    }
    return false;
}

void CopyEntryToField(const FieldEntry& e, Field& field)
{
    const LayerField& f = e.field;
    if (e.hasAlias)
        field.Alias = f.Alias;
    if (e.hasDescription)
        field.Description = f.Description;
    if (e.hasDefault)
        field.Default = f.Default;
    if (e.hasCalculate)
        field.Calculate = f.Calculate;
    if (e.hasVerify)
        field.Verify = f.Verify;
    if (e.hasGroup)
        field.Group = f.Group;
    if (e.hasAggregate)
        field.Aggregate = f.Aggregate;
    field.VisibilityExpr = f.VisibilityExpr;
    field.ReadOnly = f.ReadOnly;
    field.Required = f.Required;
    field.Hidden = f.Hidden;
    field.Searchable = f.Searchable;
    field.Encoded = f.Encoded;
    if (f.Icon >= 1000)
        field.Icon = f.Icon;
    if (f.GroupIcon >= 1000)
        field.GroupIcon = f.GroupIcon;
    if (!f.Codes.IsEmpty() || f.CodeMultiSelect) {
        field.Codes = f.Codes;
        field.CodeMultiSelect = f.CodeMultiSelect;
    }
}

bool TypesRestored(int entryType, int fieldType)
{
    return ((entryType == ValueBool || entryType == ValueDate) && fieldType == ValueInt)
        || (entryType == ValueTime && fieldType == ValueReal)
        || (entryType == ValueDocument && fieldType == ValueString);
}

bool WriteKey(File* file, int indent, const char* key, const char* value)
{
    String line;
    for (int k = 0; k < indent; ++k)
        line.AppendChar('\t');
    line.Append(key);
    line.AppendChar('=');
    // A line break would end the key's line early.
    int start = line.GetLength();
    line.Append(value ? value : "");
    for (int k = start; k < line.GetLength(); ++k) {
        if (line[k] == '\r' || line[k] == '\n')
            line[k] = ' ';
    }
    return file->WriteLine(line.GetText());
}

bool WriteTextKey(File* file, int indent, const char* key, const String& value)
{
    return value.IsEmpty() || WriteKey(file, indent, key, value.GetText());
}

bool WriteIntKey(File* file, int indent, const char* key, int value)
{
    String text;
    text.AppendInt(value);
    return WriteKey(file, indent, key, text.GetText());
}

bool WriteBlockLine(File* file, int indent, const char* text)
{
    String line;
    for (int k = 0; k < indent; ++k)
        line.AppendChar('\t');
    line.Append(text);
    return file->WriteLine(line.GetText());
}

} // namespace

bool LayerVector::ReadBlock(File* file, String* line, int mode)
{
    CallTrace trace("LayerVector::ReadBlock");
    if (!file || !line)
        return false;
    m_blockFields.Clear();
    m_tableFromBlock = false;
    Array<FieldEntry>& entries = m_blockFields;
    String word;
    String name;
    for (;;) {
        if (!Layer::ReadBlock(file, line, mode))
            return false;
        line->SetCursor(0);
        line->ReadWord(word, " ");
        line->ReadWord(name, nullptr);
        if (word == "End")
            break;
        if (name == "Class") {
            auto* layerClass = new LayerClass();
            if (!layerClass->LoadProject(file, line) || !StartsWithEnd(*line) || !classes.Add(layerClass)) {
                delete layerClass;
                return false;
            }
        } else if (name == "Field") {
            FieldEntry* entry = entries.AddEmpty();
            if (!entry)
                return false;
            if (!ReadSubBlock(file, line, [entry](const String& k, const String& v) { StoreFieldKey(*entry, k, v); }))
                return false;
        } else if (name == "SelectExpr" || name == "Expression") {
            SavedExpression* expression = savedExpressions.AddEmpty();
            if (!expression)
                return false;
            bool closed = ReadSubBlock(file, line, [expression](const String& k, const String& v) {
                if (k == "Name")
                    expression->Name = v;
                else if (k == "Expr")
                    expression->Expr = v;
                else if (k == "Params")
                    expression->Params = v;
            });
            if (!closed)
                return false;
        } else if (name == "Relation") {
            LayerRelation* relation = relations.AddEmpty();
            if (!relation)
                return false;
            bool closed = ReadSubBlock(file, line, [relation](const String& k, const String& v) {
                if (k == "Name")
                    relation->Name = v;
                else if (k == "Field")
                    relation->Field = v;
                else if (k == "JoinLayer")
                    relation->JoinLayer = v;
                else if (k == "JoinField")
                    relation->JoinField = v;
                else if (k == "CaseSensitive")
                    relation->CaseSensitive = DecimalValue(v) != 0;
            });
            if (!closed)
                return false;
        } else if (!ReadSubBlock(file, line, [](const String&, const String&) {})) {
            return false;
        }
    }

    int decimals = GeomDec.GetInt();
    if (decimals >= 0 && decimals <= 13)
        table.precision = decimals;

    if (mode == 1 && TemplateLayer.GetInt() != 0) {
        String projectPath(file->GetPath().GetText());
        if (projectPath.IsEmpty())
            GetProjectPath(&projectPath);
        String folder;
        GetFolderOfPath(projectPath.GetText(), folder);
        const char* old = Source.GetText();
        old = old ? old : "";
        const char* slash = std::strrchr(old, '/');
        folder.Append(slash ? slash + 1 : old);
        Source.SetText(folder.GetText());
        geomType = TemplateLayer.GetInt();
        m_tableFromBlock = true;
    } else if (mode == 2 && IsUploadedLayer(ID.GetText())) {
        m_tableFromBlock = true;
    }
    return true;
}

bool LayerVector::OpenData(int mode)
{
    CallTrace trace("LayerVector::OpenData");
    const Array<FieldEntry> entries(std::move(m_blockFields));
    m_blockFields.Clear();
    if (m_tableFromBlock) {
        for (const FieldEntry& e : entries)
            table.AddField(e.field.Name.GetText(), e.field.Type, e.field.Width, e.field.Decimals, WriteFlags, nullptr,
                false);
        table.fieldsChanged = true;
        if (mode == 2)
            Save(nullptr);
    } else if (FileExists(Source.GetText()) == 1) {
        // A missing file is no failure here: the layer keeps its block and
        // the layer list says "File does not exist!".
        UpdatePlatform();
        const int logged = LogEntryCount();
        if (available && !Load(nullptr)) {
            if (type != TypeVectorGeoJson)
                return false;
            // Kept, never drawn, edited or written, so a save neither drops
            // the layer nor empties its file.
            if (LogEntryCount() == logged)
                LogMessage(LogWarning, "Layer's loading failed!", Source.GetText());
            refused = true;
            ForgetEditLayer(this);
        }
    }

    // The block's definitions win over what the data file could keep.
    for (const FieldEntry& e : entries) {
        const LayerField& f = e.field;
        int index = table.FindField(f.Name.GetText());
        if (index < 0) {
            if (!table.AddField(f.Name.GetText(), f.Type, f.Width, f.Decimals, WriteFlags, nullptr, false))
                continue;
            index = table.GetFieldCount() - 1;
        } else {
            Field* field = table.fields[index];
            if (field->Type != f.Type || field->Width != f.Width || field->Decimals != f.Decimals)
                table.ModifyField(index, nullptr, f.Type, f.Width, f.Decimals);
        }
        Field* field = table.fields[index];
        if (TypesRestored(f.Type, field->Type))
            field->Type = f.Type;
        CopyEntryToField(e, *field);
        table.FieldNamesChanged();
    }

    // The order the block names, worked out as the moves would leave it and
    // then applied to the rows in one pass.
    const int fieldCount = table.GetFieldCount();
    if (fieldCount > 1 && entries.GetCount() > 0) {
        Array<int> order;
        if (order.SetCount(fieldCount)) {
            for (int k = 0; k < fieldCount; ++k)
                order[k] = k;
            for (int i = 0; i < entries.GetCount() && i < fieldCount; ++i) {
                int original = table.FindField(entries[i].field.Name.GetText());
                int at = original < 0 ? -1 : order.IndexOf(original);
                if (at >= 0 && at != i)
                    order.Move(at, i);
            }
            table.ReorderFields(order, WriteFlags);
        }
    }

    // A cloud layer keeps only the fields its block names; a block naming
    // none would otherwise empty the table.
    if (table.actionField >= 0 && entries.GetCount() > 0) {
        for (int k = table.GetFieldCount() - 1; k >= 0; --k) {
            bool named = false;
            for (const FieldEntry& e : entries)
                named = named || table.fields[k]->Name == e.field.Name.GetText();
            if (!named)
                table.DeleteField(k);
        }
    }

    int x = XPosField.GetInt();
    int y = YPosField.GetInt();
    if (x >= 2 && y >= 2) {
        const int n = table.GetFieldCount();
        auto inside = [n](int v) { return v - 2 >= 0 && v - 2 < n ? v - 2 : -1; };
        table.xField = inside(x);
        table.yField = inside(y);
        if (table.xField < 0 || table.yField < 0)
            table.xField = table.yField = -1;
        table.zField = inside(ZPosField.GetInt());
    }
    return true;
}

bool LayerVector::SaveProject(File* file, int indent, int mode)
{
    CallTrace trace("LayerVector::SaveProject");
    if (!file)
        return false;
    bool ok;
    String projectPath;
    GetProjectPath(&projectPath);
    String folder;
    GetFolderOfPath(projectPath.GetText(), folder);
    const char* source = Source.GetText();
    String sourceText(source ? source : "");
    if (mode == 1 && Edit.GetInt() != 0 && (folder.IsEmpty() || sourceText.FindNoCase(folder.GetText()) >= 0)) {
        TemplateLayer.SetInt(geomType);
        ok = Layer::SaveProject(file, indent, mode);
        TemplateLayer.SetInt(0);
    } else {
        ok = Layer::SaveProject(file, indent, mode);
    }

    for (LayerClass* layerClass : classes) {
        ok = WriteBlockLine(file, indent, "Begin Class") && ok;
        ok = layerClass->SaveProject(file, indent + 1) && ok;
        ok = WriteBlockLine(file, indent, "End Class") && ok;
    }
    const int inner = indent + 1;
    for (const SavedExpression& e : savedExpressions) {
        ok = WriteBlockLine(file, indent, "Begin Expression") && ok;
        ok = WriteTextKey(file, inner, "Name", e.Name) && ok;
        ok = WriteTextKey(file, inner, "Expr", e.Expr) && ok;
        ok = WriteTextKey(file, inner, "Params", e.Params) && ok;
        ok = WriteBlockLine(file, indent, "End Expression") && ok;
    }
    for (const LayerRelation& r : relations) {
        ok = WriteBlockLine(file, indent, "Begin Relation") && ok;
        ok = WriteTextKey(file, inner, "Name", r.Name) && ok;
        ok = WriteTextKey(file, inner, "Field", r.Field) && ok;
        ok = WriteTextKey(file, inner, "JoinLayer", r.JoinLayer) && ok;
        ok = WriteTextKey(file, inner, "JoinField", r.JoinField) && ok;
        ok = WriteKey(file, inner, "CaseSensitive", r.CaseSensitive ? "1" : "0") && ok;
        ok = WriteBlockLine(file, indent, "End Relation") && ok;
    }
    for (Field* f : table.fields) {
        ok = WriteBlockLine(file, indent, "Begin Field") && ok;
        ok = WriteTextKey(file, inner, "Name", f->Name) && ok;
        const char* typeName = GetValueTypeName(f->Type);
        if (*typeName)
            ok = WriteKey(file, inner, "Type", typeName) && ok;
        ok = WriteIntKey(file, inner, "Width", f->Width) && ok;
        ok = WriteIntKey(file, inner, "Decimals", f->Decimals) && ok;
        ok = WriteTextKey(file, inner, "Alias", f->Alias) && ok;
        ok = WriteTextKey(file, inner, "Description", f->Description) && ok;
        ok = WriteTextKey(file, inner, "Default", f->Default) && ok;
        ok = WriteTextKey(file, inner, "Calculate", f->Calculate) && ok;
        ok = WriteTextKey(file, inner, "Verify", f->Verify) && ok;
        if (f->Encoded)
            ok = WriteKey(file, inner, "Encoded", "1") && ok;
        if (f->ReadOnly)
            ok = WriteKey(file, inner, "ReadOnly", "1") && ok;
        if (!f->Searchable)
            ok = WriteKey(file, inner, "Searchable", "0") && ok;
        if (f->Required)
            ok = WriteKey(file, inner, "Required", "1") && ok;
        if (f->Hidden)
            ok = WriteKey(file, inner, "Hidden", "1") && ok;
        ok = WriteTextKey(file, inner, "VisibilityExpr", f->VisibilityExpr) && ok;
        ok = WriteTextKey(file, inner, "Codes", f->Codes) && ok;
        if (f->CodeMultiSelect)
            ok = WriteKey(file, inner, "CodeMultiSelect", "1") && ok;
        if (f->Icon != 0)
            ok = WriteIntKey(file, inner, "Icon", f->Icon) && ok;
        ok = WriteTextKey(file, inner, "Group", f->Group) && ok;
        if (f->GroupIcon != 1000)
            ok = WriteIntKey(file, inner, "GroupIcon", f->GroupIcon) && ok;
        ok = WriteTextKey(file, inner, "Aggregate", f->Aggregate) && ok;
        ok = WriteBlockLine(file, indent, "End Field") && ok;
    }
    return ok;
}
