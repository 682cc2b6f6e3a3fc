#include "ServerList.h"

#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "platform/FileSystem.h"
#include "settings/Protection.h"

#include <cstdio>

namespace ServerList {

String PathOf(const char* extension)
{
    String path(DataRoot.GetText());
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
    m_temp.Set(m_path.GetText());
    m_temp.Append(".tmp");
    // A leftover temporary file or a link planted under its name is removed,
    // never written through.
    if (Platform::IsSymbolicLink(m_temp.GetText()) || FileExists(m_temp.GetText()) == 1)
        Platform::RemoveFile(m_temp.GetText());
    m_ok = !m_path.IsEmpty() && m_file.Open(m_temp.GetText(), File::kWrite | File::kText | File::kCreateNew, 1209);
}

Writer::~Writer()
{
    (void)m_file.Close();
    if (!m_temp.IsEmpty() && FileExists(m_temp.GetText()) == 1)
        Platform::RemoveFile(m_temp.GetText());
}

void Writer::Line(const char* text)
{
    m_ok = m_ok && m_file.WriteLine(text);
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

bool Writer::Commit()
{
    bool ok = m_file.Close() && m_ok;
    if (!ok || !File::ReplaceFile(m_temp.GetText(), m_path.GetText())) {
        Platform::RemoveFile(m_temp.GetText());
        return false;
    }
    return true;
}

} // namespace ServerList
