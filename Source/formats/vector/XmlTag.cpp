#include "XmlTag.h"

#include <cstring>

bool XmlTag::Find(const char* name, int from, int to)
{
    if (!name || !*name || to < 0)
        return false;
    int length = text.GetLength();
    if (from < 0)
        from = 0;
    if (from >= length)
        return false;

    String open("<");
    open.Append(name);
    int hit = text.FindNoCase(open.GetText(), from, to);
    if (hit < 0)
        return false;

    const char* data = text.GetText();
    int nameEnd = hit + open.GetLength(); // the character after the name
    int inner = nameEnd + 1;
    if (to > 0 && inner > to)
        return false;

    const char* gt = nameEnd < length ? static_cast<const char*>(std::memchr(data + nameEnd, '>', size_t(length - nameEnd))) : nullptr;
    if (!gt)
        return false;
    int close = int(gt - data);
    if (close > nameEnd && data[close - 1] == '/') {
        if (to > 0 && close > to)
            return false;
        innerStart = contentStart = inner;
        end = close - 2;
        return true;
    }

    String closing("</");
    closing.Append(name);
    closing.AppendChar('>');
    int endTag = text.FindNoCase(closing.GetText(), inner, to);
    if (endTag < 0)
        return false;
    innerStart = contentStart = inner;
    end = endTag - 1;
    return true;
}
