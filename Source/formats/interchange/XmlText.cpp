#include "formats/interchange/XmlText.h"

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
