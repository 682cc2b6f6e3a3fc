#include "ServerList.h"

#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "settings/Protection.h"

#include <cstdio>

namespace ServerList {

String PathOf(const char* extension)
{
    String path(DataRoot().GetText());
    path.Append("Ravolin");
    path.Append(extension);
    return path;
}

bool Read(const char* path, const char* beginLine, const std::function<void()>& begin,
    const std::function<void(const String& key, const String& value)>& key)
{
    File file;
    if (!path || !file.Open(path, File::kRead | File::kText, 1209))
        return false;
    String line;
    String name;
    String value;
    bool inBlock = false;
    while (file.ReadLine(line)) {
        if (line == beginLine) {
            begin();
            inBlock = true;
            continue;
        }
        if (line == "End")
            continue;
        line.SetCursor(0);
        line.ReadWord(name, "=");
        line.ReadWord(value, nullptr);
        if (inBlock && !name.IsEmpty())
            key(name, value);
    }
    return true;
}

String OpenPassword(const String& stored)
{
    String clear;
    if (Protection::LooksSealed(stored.GetText()) && Protection::UnprotectValue(stored.GetText(), clear))
        return clear;
    return String(stored.GetText());
}

Writer::Writer(const char* path)
    : m_path(path ? path : "")
{
}

Writer::~Writer() = default;

void Writer::Line(const char* text)
{
    m_lines.emplace_back(text ? text : "");
}

void Writer::Key(const char* key, const char* value)
{
    String line("\t");
    line.Append(key);
    line.AppendChar('=');
    AppendWordText(line, value);
    Line(line.GetText());
}

void Writer::Int(const char* key, int value)
{
    String number;
    number.AppendInt(value);
    Key(key, number.GetText());
}

void Writer::Real(const char* key, double value)
{
    char number[64];
    std::snprintf(number, sizeof number, "%.*g", 12, value);
    Key(key, number);
}

void Writer::Password(const char* key, const char* clear)
{
    String sealed;
    Protection::ProtectValue(clear ? clear : "", sealed);
    Key(key, sealed.GetText());
}

SaveResult Writer::Commit()
{
    WholeFileOptions options;
    options.flags = File::kText;
    options.tempSuffix = ".tmp";
    const SaveResult saved = SaveWholeFile(m_path.GetText(), [this](File& file) {
        for (const std::string& line : m_lines)
            if (!file.WriteLine(line.c_str()))
                return false;
        return true;
    }, options);
    SavedOrTold(saved, m_path.GetText());
    return saved;
}

} // namespace ServerList
