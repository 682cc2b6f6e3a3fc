#include "formats/interchange/XmlText.h"

#include "foundation/File.h"
#include "platform/FileSystem.h"

void AppendXmlEscaped(String& out, const char* text)
{
    if (!text)
        return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        switch (*p) {
        case '<': out.Append("&lt;"); break;
        case '>': out.Append("&gt;"); break;
        case '&': out.Append("&amp;"); break;
        case '"': out.Append("&quot;"); break;
        case '\'': out.Append("&apos;"); break;
        default:
            if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r')
                break;
            out.AppendChar(static_cast<char>(*p));
        }
    }
}

void AppendHtmlColour(String& out, uint32_t abgr)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned parts[3] = { abgr & 0xFFu, (abgr >> 8) & 0xFFu, (abgr >> 16) & 0xFFu };
    out.AppendChar('#');
    for (unsigned v : parts) {
        out.AppendChar(kDigits[v >> 4]);
        out.AppendChar(kDigits[v & 15]);
    }
}

bool WriteWholeFile(const char* path, const String& text)
{
    if (!path || !*path)
        return false;
    String temp(path);
    temp.Append(".tmp");
    File file;
    if (!file.Open(temp.GetText(), File::kWrite, 1209))
        return false;
    bool ok = file.WriteExact(text.GetText(), text.GetLength());
    ok = file.Close() && ok;
    if (!ok || !File::ReplaceFile(temp.GetText(), path)) {
        Platform::RemoveFile(temp.GetText());
        return false;
    }
    return true;
}
