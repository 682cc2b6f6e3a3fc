#include "foundation/XmlReader.h"

#include "foundation/Utf8.h"
#include "foundation/WideString.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kInitialToken = 1024;
// Longest reference body between "&" and ";" that is looked at ("#x10FFFF").
constexpr int kMaxReference = 10;

// Bytes that end a scan. Every table stops at the NUL (end of input).
struct StopTables {
    bool name[256] = {}; // a name inside a tag
    bool text[256] = {}; // text between tags; "&" starts a reference
    bool single[256] = {}; // a value in single quotes
    bool dbl[256] = {}; // a value in double quotes
    StopTables()
    {
        for (int c = 0; c <= 32; ++c)
            name[c] = true;
        for (unsigned char c : { '!', '"', '\'', '/', '=', '>' })
            name[c] = true;
        for (unsigned char c : { '\0', '<', '&' })
            text[c] = true;
        for (unsigned char c : { '\0', '\'', '&' })
            single[c] = true;
        for (unsigned char c : { '\0', '"', '&' })
            dbl[c] = true;
    }
};
const StopTables kStop;

// The bytes besides NUL that end a text or a quoted value, for the wide
// search below; false for a name's table (names end at many bytes and are
// short).
bool WideStops(const bool* stop, unsigned char& quote)
{
    quote = stop == kStop.text ? '<' : stop == kStop.dbl ? '"' : stop == kStop.single ? '\'' : 0;
    return quote != 0;
}

// The first of quote, "&" or NUL from p on, sixteen bytes a step; where
// fewer than sixteen are left, the first byte not yet looked at. Texts (a
// polygon's coordinates) are most of a file's bytes.
const unsigned char* FindWideStop(const unsigned char* p, const unsigned char* end, unsigned char quote)
{
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8(char(quote)), amp = _mm_set1_epi8('&'), nul = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, q), _mm_cmpeq_epi8(x, amp)), _mm_cmpeq_epi8(x, nul));
        if (const int bits = _mm_movemask_epi8(hit))
            return p + __builtin_ctz(unsigned(bits));
    }
#else
    (void)end;
    (void)quote;
#endif
    return p;
}

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsReferenceChar(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#';
}

// Code point of a reference body ("amp", "#233", "#xE9"); 0 when it names none.
unsigned ReferenceCode(const char* body, int n)
{
    struct Named {
        const char* name;
        unsigned code;
    };
    static const Named named[] = { { "lt", '<' }, { "gt", '>' }, { "amp", '&' }, { "quot", '"' }, { "apos", '\'' } };
    if (n == 0)
        return 0;
    if (body[0] != '#') {
        for (const Named& e : named) {
            if (int(std::strlen(e.name)) == n && std::memcmp(e.name, body, size_t(n)) == 0)
                return e.code;
        }
        return 0;
    }
    bool hex = n > 1 && (body[1] == 'x');
    int k = hex ? 2 : 1;
    if (k >= n)
        return 0;
    unsigned code = 0;
    for (; k < n; ++k) {
        int c = body[k];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        code = code * (hex ? 16 : 10) + unsigned(d);
        if (code > 0x10FFFF)
            return 0;
    }
    if (code >= 0xD800 && code <= 0xDFFF)
        return 0;
    return code;
}

} // namespace

XmlReader::XmlReader()
{
    SetText(nullptr);
}

XmlReader::~XmlReader() = default;

void XmlReader::SetText(const char* text)
{
    StartText(text);
    m_inTag = false;
    m_stack.SetCount(0);
}

void XmlReader::StartFile()
{
    StartBlocks();
    m_inTag = false;
    m_stack.SetCount(0);
}

int XmlReader::CloseElement()
{
    if (Peek() != '>')
        return kError;
    Consume();
    m_inTag = false;
    Pop();
    return kEndElement;
}

void XmlReader::SkipWhitespace()
{
    while (IsSpace(Peek()))
        Consume();
}

bool XmlReader::IsDelimiter(bool singleQuoted, bool doubleQuoted)
{
    int c = Peek();
    if (singleQuoted)
        return c == '\'';
    if (doubleQuoted)
        return c == '"';
    if (m_inTag)
        return c != 0 && kStop.name[c];
    return c == '<';
}

bool XmlReader::CopyOut(const Array<char>& bytes, String& out)
{
    int n = bytes.GetCount();
    if (!out.SetLength(n + 1))
        return false;
    if (n > 0)
        std::memcpy(out.GetData(), bytes.GetData(), size_t(n));
    out.GetData()[n] = 0;
    out.SetCursor(0);
    return true;
}

bool XmlReader::Push(const Array<char>& name)
{
    String* slot = m_stack.AddEmpty();
    return slot && CopyOut(name, *slot);
}

void XmlReader::Pop()
{
    if (m_stack.GetCount() > 0)
        m_stack.SetCount(m_stack.GetCount() - 1);
}

void XmlReader::AppendCharacter(unsigned code, const char* raw, int rawLength)
{
    char bytes[4];
    int page = m_fromFile ? m_file.GetCodePage() : kCodePageUtf8;
    if (code < 0x80 || page == kCodePageUtf8 || page == kCodePageUtf16) {
        AppendBytes(m_token, bytes, EncodeUtf8(code, bytes));
        return;
    }
    if (code <= 0xFFFF) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (CodePageToUnicode(page, static_cast<unsigned char>(b)) == code) {
                bytes[0] = char(b);
                AppendBytes(m_token, bytes, 1);
                return;
            }
        }
    }
    AppendBytes(m_token, raw, rawLength);
}

void XmlReader::DecodeReference()
{
    // At "&". A reference that names no character is kept as written.
    char raw[kMaxReference + 3];
    int n = 0;
    raw[n++] = '&';
    Consume();
    while (n <= kMaxReference && IsReferenceChar(Peek())) {
        raw[n++] = char(Peek());
        Consume();
    }
    if (Peek() != ';') {
        AppendBytes(m_token, raw, n);
        return;
    }
    unsigned code = ReferenceCode(raw + 1, n - 1);
    if (code == 0) {
        AppendBytes(m_token, raw, n);
        return;
    }
    Consume();
    raw[n++] = ';';
    AppendCharacter(code, raw, n);
}

bool XmlReader::Scan(const bool* stop, bool decode)
{
    unsigned char quote = 0;
    const bool wide = WideStops(stop, quote);
    for (;;) {
        const unsigned char* p = wide ? FindWideStop(m_cur, m_end, quote) : m_cur;
        while (p < m_end && !stop[*p])
            ++p;
        if (!AppendBytes(m_token, m_cur, int(p - m_cur)))
            return false;
        m_cur = p;
        int c = Peek();
        if (c == 0)
            return false;
        if (!stop[c])
            continue; // a new block began with plain bytes
        if (c == '&' && decode) {
            DecodeReference();
            continue;
        }
        return true;
    }
}

bool XmlReader::SkipComment()
{
    // After "<!--": up to and including "-->".
    int dashes = 0;
    for (;;) {
        int c = Peek();
        if (c == 0)
            return false;
        Consume();
        if (c == '>' && dashes >= 2)
            return true;
        dashes = c == '-' ? dashes + 1 : 0;
    }
}

bool XmlReader::SkipDeclaration()
{
    // After "<!": up to the ">" that closes it, past quoted texts and an
    // internal subset in brackets (which may hold comments of its own).
    int brackets = 0;
    int quote = 0;
    int bangDashes = 0; // progress through "<!--" inside the subset
    for (;;) {
        int c = Peek();
        if (c == 0)
            return false;
        Consume();
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (brackets > 0) {
            static const char kOpen[] = "<!--";
            bangDashes = c == kOpen[bangDashes] ? bangDashes + 1 : (c == '<' ? 1 : 0);
            if (bangDashes == 4) {
                bangDashes = 0;
                if (!SkipComment())
                    return false;
                continue;
            }
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[')
            ++brackets;
        else if (c == ']' && brackets > 0)
            --brackets;
        else if (c == '>' && brackets == 0)
            return true;
    }
}

bool XmlReader::SkipProcessingInstruction()
{
    // After the target's name: up to and including "?>".
    bool question = false;
    for (;;) {
        int c = Peek();
        if (c == 0)
            return false;
        Consume();
        if (c == '>' && question)
            return true;
        question = c == '?';
    }
}

bool XmlReader::ReadCdata(String& value)
{
    // After "<![CDATA[": up to "]]>".
    m_token.SetCount(0);
    int brackets = 0;
    for (;;) {
        int c = Peek();
        if (c == 0)
            return false;
        Consume();
        if (c == '>' && brackets >= 2) {
            m_token.SetCount(m_token.GetCount() - 2);
            return CopyOut(m_token, value);
        }
        brackets = c == ']' ? brackets + 1 : 0;
        char b = char(c);
        if (!AppendBytes(m_token, &b, 1))
            return false;
    }
}

int XmlReader::Next(String& elementName, String& attributeName, String& value)
{
    if (m_stack.GetCount() > 0)
        elementName.Assign(m_stack[m_stack.GetCount() - 1]);
    else
        elementName.Clear();
    elementName.SetCursor(0);
    attributeName.Clear();
    value.Clear();
    if (LacksBlock())
        return kError; // no memory for the file's block
    if (m_token.GetCapacity() < kInitialToken)
        m_token.Reserve(kInitialToken);

    for (;;) {
        SkipWhitespace();
        int c = Peek();
        if (c == 0) {
            // A document cut short after a whole token still fails.
            return m_stack.GetCount() == 0 && !m_inTag ? kEndOfInput : kError;
        }

        if (m_inTag) {
            if (c == '>') {
                Consume();
                m_inTag = false;
                continue;
            }
            if (c == '/' || c == '?') {
                Consume();
                return CloseElement();
            }
            m_token.SetCount(0);
            if (!Scan(kStop.name, false) || !CopyOut(m_token, attributeName))
                return kError;
            bool named = m_token.GetCount() > 0;
            SkipWhitespace();
            if (Peek() != '=')
                return named ? kAttribute : kError;
            Consume();
            SkipWhitespace();
            int quote = Peek();
            if (quote != '"' && quote != '\'')
                return kError;
            Consume();
            m_token.SetCount(0);
            if (!Scan(quote == '"' ? kStop.dbl : kStop.single, true))
                return kError;
            Consume();
            return CopyOut(m_token, value) ? kAttribute : kError;
        }

        if (c != '<') {
            m_token.SetCount(0);
            if (!Scan(kStop.text, true))
                return kError;
            return CopyOut(m_token, value) ? kText : kError;
        }

        m_inTag = true;
        Consume();
        c = Peek();
        if (c == '!') {
            Consume();
            // "<!--", "<![CDATA[" (in any case) or a declaration.
            static const char kCdata[] = "[CDATA[";
            int matched = 0;
            if (Peek() == '-') {
                Consume();
                if (Peek() != '-')
                    return kError;
                Consume();
                if (!SkipComment())
                    return kError;
                m_inTag = false;
                continue;
            }
            while (matched < 7 && (Peek() | 0x20) == (kCdata[matched] | 0x20) && Peek() != 0) {
                Consume();
                ++matched;
            }
            if (matched == 7) {
                if (!ReadCdata(value))
                    return kError;
                m_inTag = false;
                return kText;
            }
            if (matched > 0)
                return kError;
            if (!SkipDeclaration())
                return kError;
            m_inTag = false;
            continue;
        }
        m_token.SetCount(0);
        if (!Scan(kStop.name, false))
            return kError;
        if (m_token.GetCount() > 0) {
            if (m_token[0] == '?') {
                static const char kDeclaration[] = "?xml";
                bool declaration = m_token.GetCount() == 4;
                for (int k = 0; declaration && k < 4; ++k)
                    declaration = (m_token[k] | 0x20) == (kDeclaration[k] | 0x20);
                if (!declaration) {
                    if (!SkipProcessingInstruction())
                        return kError;
                    m_inTag = false;
                    continue;
                }
            }
            if (!Push(m_token) || !CopyOut(m_token, elementName))
                return kError;
            return kStartTag;
        }
        if (Peek() != '/')
            return kError;
        // An end tag; its name is not compared with the open element.
        Consume();
        if (!Scan(kStop.name, false) || m_token.GetCount() == 0)
            return kError;
        SkipWhitespace();
        return CloseElement();
    }
}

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
