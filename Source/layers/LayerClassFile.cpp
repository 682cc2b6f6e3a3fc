#include "layers/LayerVector.h"

#include "foundation/CallTrace.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr const char* kWriteError = "File writing error!";

const char* SkipBlanks(const char* p)
{
    while (*p && static_cast<unsigned char>(*p) <= ' ')
        ++p;
    return p;
}

bool StartsWithEnd(const char* text)
{
    const char* p = SkipBlanks(text);
    return (p[0] == 'E' || p[0] == 'e') && (p[1] == 'N' || p[1] == 'n') && (p[2] == 'D' || p[2] == 'd');
}

// A property's value as the class file writes it: empty for the null number.
void AppendValueText(String& out, const Property& p)
{
    const char* text = p.GetText();
    out.Append(text ? text : "");
}

void AppendWholeNumber(String& out, double v)
{
    // Scale limits beyond the int range still write their whole part.
    if (!std::isfinite(v) || std::fabs(v) >= 9e18) {
        out.AppendInt(0);
        return;
    }
    out.AppendInt64(static_cast<int64_t>(v));
}

// "key=value" after a leading blank run: the key up to "=" or a tab, the
// value after blanks and tabs up to the next tab (a quoted value unescaped).
void SplitAssignment(String& line, String& key, String& value)
{
    const char* text = line.GetText();
    const char* start = SkipBlanks(text);
    const char* end = start;
    while (*end && *end != '=' && *end != '\t')
        ++end;
    key.Set(start);
    key.Truncate(static_cast<int>(end - start));
    value.Clear();
    if (!*end)
        return;
    int at = static_cast<int>(end - text) + 1;
    while (text[at] == ' ' || text[at] == '\t')
        ++at;
    line.SetCursor(at);
    line.ReadWord(value, "\t");
}

Property* FindProperty(Property* chain, const String& key)
{
    for (Property* p = chain; p; p = p->next) {
        if (p->name == key)
            return p;
    }
    return nullptr;
}

// The two words of a block's head line ("Begin Class"); false for a
// comment line and any line that is no head.
bool BlockHead(String& line, String& first, String& second)
{
    const char* text = SkipBlanks(line.GetText());
    if (*text == '/')
        return false;
    line.SetCursor(static_cast<int>(text - line.GetText()));
    line.ReadWord(first, " ");
    while (line.GetCursor() < line.GetLength() && (line[line.GetCursor()] == ' ' || line[line.GetCursor()] == '\t'))
        line.SetCursor(line.GetCursor() + 1);
    line.ReadWord(second, "\t");
    return first == "Begin";
}

// Where a class file stops making sense, read the way the loader reads it;
// empty when it is whole. A file cut short ends inside a block, and one of
// another kind has no block of a class file at all.
std::string ClassFileDamage(File& file)
{
    enum class In { Top, Block, Class } in = In::Top;
    String line, first, second, key;
    int number = 0;
    bool known = false;
    while (file.ReadLine(line)) {
        ++number;
        if (in == In::Block) {
            if (StartsWithEnd(line.GetText()))
                in = In::Top;
            continue;
        }
        if (in == In::Class) {
            line.SetCursor(0);
            line.ReadWord(key, " =");
            if (key == "Begin")
                return "line " + std::to_string(number) + ": a block inside a class";
            if (key == "End")
                in = In::Top;
            continue;
        }
        if (!BlockHead(line, first, second))
            continue;
        if (second == "Fields" || second == "Props")
            in = In::Block;
        else if (second == "Class")
            in = In::Class;
        else if (!(second == "Classes") && !(second == "Tcs")) {
            continue;
        }
        known = true;
    }
    if (number == 0)
        return "empty";
    // Short: the card shows the file's path before it.
    const std::string end = "ends at line " + std::to_string(number);
    if (in != In::Top)
        return end + ", inside a block";
    return known ? std::string() : end + ": no class block";
}

} // namespace

bool LayerVector::SaveClasses(const char* path)
{
    CallTrace trace("LayerVector::SaveClasses");
    if (!path || !*path) {
        LogMessage(LogError, kWriteError, nullptr);
        return false;
    }
    WholeFileOptions options;
    options.flags = File::kText;
    options.tempSuffix = ".tmp";
    const SaveResult saved = SaveWholeFile(path, [this](File& file) {
        bool ok = file.WriteLine("//Karvello - Ravolin classes") && file.WriteLine("")
            && file.WriteLine("Begin Tcs") && file.WriteLine("\tBegin Fields");
        String line;
        for (Property* choice : { &ClassField, &Label1, &Label2 }) {
            const int value = choice->GetInt();
            if (!ok || value < 2)
                continue;
            line.Set("\t\t");
            line.Append(choice->name.GetText());
            line.AppendChar('=');
            const int position = value - 2;
            if (position < table.GetFieldCount())
                line.Append(table.fields[position]->Name.GetText());
            ok = file.WriteLine(line.GetText());
        }
        ok = ok && file.WriteLine("\tEnd Fields") && file.WriteLine("\tBegin Props");
        if (ok) {
            line.Set("\t\tStyle=");
            line.AppendInt(Style.GetInt());
            ok = file.WriteLine(line.GetText());
        }
        const Property* const texts1[] = { &ClassNum, &Palette, &Transparency };
        for (const Property* p : texts1) {
            line.Set("\t\t");
            line.Append(p->name.GetText());
            line.AppendChar('=');
            AppendValueText(line, *p);
            ok = ok && file.WriteLine(line.GetText());
        }
        for (const Property* p : { &ScaleMin, &ScaleMax }) {
            line.Set("\t\t");
            line.Append(p->name.GetText());
            line.AppendChar('=');
            AppendWholeNumber(line, p->GetReal());
            ok = ok && file.WriteLine(line.GetText());
        }
        const Property* const texts2[] = { &LabelSize, &LabelColor, &LabelEffect, &LabelBackColor, &LabelScaleMin,
            &LabelScaleMax, &OutlineScale, &VertexScale };
        for (const Property* p : texts2) {
            line.Set("\t\t");
            line.Append(p->name.GetText());
            line.AppendChar('=');
            AppendValueText(line, *p);
            ok = ok && file.WriteLine(line.GetText());
        }
        ok = ok && file.WriteLine("\tEnd Props") && file.WriteLine("\tBegin Classes");
        for (LayerClass* c : classes) {
            ok = ok && file.WriteLine("\t\tBegin Class") && c->SaveProject(&file, 3)
                && file.WriteLine("\t\tEnd Class");
        }
        ok = ok && file.WriteLine("\tEnd Classes") && file.WriteLine("End Cls");
        return ok;
    }, options);
    // A failed write keeps the old file whole.
    if (!Saved(saved)) {
        LogMessage(LogError, kWriteError, SaveResultText(saved));
        return false;
    }
    return true;
}

bool LayerVector::LoadClasses(const char* path)
{
    CallTrace trace("LoadClasses::LoadCls");
    File file;
    if (!path || !file.Open(path, File::kRead | File::kText, 1209))
        return path && Fail(FileError::CannotOpen, path);
    // The whole file is checked before the layer changes: a damaged one
    // is said with its line and leaves the classes as they were.
    if (SaysZeroByte(path))
        return false;
    const std::string damage = ClassFileDamage(file);
    if (!damage.empty())
        return Fail(FileError::Damaged, path, damage);
    file.Close();
    if (!file.Open(path, File::kRead | File::kText, 1209))
        return Fail(FileError::CannotOpen, path);
    String line, first, second, key, value;
    while (file.ReadLine(line)) {
        if (!BlockHead(line, first, second))
            continue;
        if (second == "Fields" || second == "Props") {
            const bool fields = second == "Fields";
            while (file.ReadLine(line) && !StartsWithEnd(line.GetText())) {
                SplitAssignment(line, key, value);
                Property* p = FindProperty(GetProperties(), key);
                if (!p)
                    continue;
                if (!fields) {
                    p->SetText(value.GetText());
                    continue;
                }
                const int choice = table.FindField(value.GetText()) + 2;
                switch (p->GetKind()) {
                case ValueKind::Integer:
                    p->SetInt(choice);
                    break;
                case ValueKind::Real:
                    p->SetReal(choice);
                    break;
                case ValueKind::Text: {
                    String number;
                    number.SetInt(choice);
                    p->SetText(number.GetText());
                    break;
                }
                }
            }
        } else if (second == "Classes") {
            DeleteClasses();
        } else if (second == "Class") {
            auto* c = new LayerClass;
            if (!c->LoadProject(&file, &line) || !StartsWithEnd(line.GetText()) || !classes.Add(c)) {
                delete c;
                file.Close();
                return false;
            }
        }
    }
    file.Close();
    return true;
}
