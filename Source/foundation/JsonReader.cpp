#include "foundation/JsonReader.h"

#include "foundation/Utf8.h"
#include "platform/HexDigit.h"

#include <climits>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kInitialToken = 1024;

// Bytes that end a run of plain token bytes. Both tables stop at the NUL (end
// of input) and at the backslash (an escape); a quoted run stops only at the
// quote besides, a bare one at every delimiter of a bare token.
struct StopTables {
    bool quoted[256] = {};
    bool bare[256] = {};
    StopTables()
    {
        for (unsigned char c : { '\0', '"', '\\' })
            quoted[c] = true;
        for (int c = 0; c <= 32; ++c)
            bare[c] = true;
        for (unsigned char c : { '"', ',', ':', '[', ']', '{', '}', '\\' })
            bare[c] = true;
    }
};
const StopTables kStop;

// What each one-letter escape stands for; zero for "\u" and for what is no
// escape, which take the general path.
struct PlainEscapes {
    char of[256] = {};
    PlainEscapes()
    {
        of[int('"')] = '"';
        of[int('/')] = '/';
        of[int('\\')] = '\\';
        of[int('b')] = '\b';
        of[int('f')] = '\f';
        of[int('n')] = '\n';
        of[int('r')] = '\r';
        of[int('t')] = '\t';
    }
};
const PlainEscapes kPlainEscape;

// The first byte from p on (before end) where a run stops, sixteen bytes
// at a time where the vector unit allows; the tables decide the rest.
#if defined(__SSE2__)
inline int QuotedStops(__m128i v)
{
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    return _mm_movemask_epi8(_mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

inline int BareStops(__m128i v)
{
    // Control bytes and the blank: v <= 32 unsigned. With bit 5 set, '['
    // and '{' meet as '{', ']' and '}' as '}'; the other bytes that bit
    // folds onto '"', ',' and ':' are control bytes, stops already. The
    // backslash would meet '|', so it is compared as it is.
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    for (char c : { '"', ',', ':', '{', '}' })
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(folded, _mm_set1_epi8(c)));
    return _mm_movemask_epi8(_mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
}
#endif

inline const unsigned char* Scan(bool quoted, const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (int mask = quoted ? QuotedStops(v) : BareStops(v))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    const bool* stop = quoted ? kStop.quoted : kStop.bare;
    while (p < end && !stop[*p])
        ++p;
    return p;
}

// String::Clear without the call: the readers clear two texts per token.
inline void ClearText(String& text)
{
    text.SetCount(0);
    text.SetCursor(0);
    if (char* data = text.GetData())
        data[0] = 0;
}

void AppendUtf8(Array<char>& out, unsigned code)
{
    char b[4];
    AppendBytes(out, b, EncodeUtf8(code, b));
}

// An escape that names no character stays as it was written.
void AppendRawEscape(Array<char>& out, const char* digits, int count)
{
    AppendBytes(out, "\\u", 2);
    AppendBytes(out, digits, count);
}

} // namespace

JsonReader::JsonReader()
{
    SetText(nullptr);
}

JsonReader::~JsonReader() = default;

void JsonReader::SetText(const char* text)
{
    StartText(text);
    m_depth = -1;
}

void JsonReader::StartFile()
{
    StartBlocks();
    m_depth = -1;
}

bool JsonReader::RestHoldsZeroByte()
{
    if (!m_fromFile)
        return false;
    for (;;) {
        if (m_cur < m_end && std::memchr(m_cur, 0, size_t(m_end - m_cur)))
            return true;
        m_cur = m_end;
        Refill();
        if (m_cur == m_end)
            return false;
    }
}

void JsonReader::SkipWhitespaceSlow()
{
    for (;;) {
        int c = Peek();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        Consume();
    }
}

bool JsonReader::IsDelimiter(bool inString)
{
    int c = Peek();
    if (inString)
        return c == '"';
    return c != 0 && c != '\\' && kStop.bare[c];
}

void JsonReader::ReadEscape()
{
    // The backslash has been consumed.
    int n = Peek();
    char plain = 0;
    switch (n) {
    case '"': case '/': case '\\': plain = char(n); break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default:
        // Not an escape: the backslash stays and n is read as it is.
        AppendBytes(*m_out, "\\", 1);
        return;
    }
    Consume();
    if (plain) {
        AppendBytes(*m_out, &plain, 1);
        return;
    }

    // "\u" and four hexadecimal digits; a surrogate pair makes one character.
    auto readDigits = [this](char* digits, unsigned& code) {
        int count = 0;
        code = 0;
        while (count < 4) {
            int d = HexDigitValue(Peek());
            if (d < 0)
                break;
            digits[count++] = char(Peek());
            code = code * 16 + unsigned(d);
            Consume();
        }
        return count;
    };
    char digits[4];
    unsigned code;
    int count = readDigits(digits, code);
    for (;;) {
        if (count < 4 || code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
            AppendRawEscape(*m_out, digits, count);
            return;
        }
        if (code < 0xD800 || code > 0xDBFF) {
            AppendUtf8(*m_out, code);
            return;
        }
        // A high surrogate wants "\u" and a low one right after it.
        if (Peek() != '\\') {
            AppendRawEscape(*m_out, digits, 4);
            return;
        }
        Consume();
        if (Peek() != 'u') {
            AppendRawEscape(*m_out, digits, 4);
            ReadEscape();
            return;
        }
        Consume();
        char low[4];
        unsigned lowCode;
        int lowCount = readDigits(low, lowCode);
        if (lowCount == 4 && lowCode >= 0xDC00 && lowCode <= 0xDFFF) {
            AppendUtf8(*m_out, 0x10000 + ((code - 0xD800) << 10) + (lowCode - 0xDC00));
            return;
        }
        // The first stays as written; the second is looked at on its own.
        AppendRawEscape(*m_out, digits, 4);
        std::memcpy(digits, low, sizeof low);
        count = lowCount;
        code = lowCode;
    }
}

bool JsonReader::ReadToken(bool quoted, Array<char>& out)
{
    m_out = &out;
    const bool* stop = quoted ? kStop.quoted : kStop.bare;
    for (;;) {
        const unsigned char* p = Scan(quoted, m_cur, m_end);
        int n = int(p - m_cur);
        int base = out.GetCount();
#if defined(__SSE2__)
        // The runs between escapes are mostly short: one unaligned store
        // of the block the scan looked at, instead of a call to memcpy.
        if (n < 16 && m_end - m_cur >= 16 && out.GetCapacity() - base >= 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.GetData() + base),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_cur)));
            out.SetCount(base + n);
        } else
#endif
        if (n == 0) {
        } else if (n <= out.GetCapacity() - base) {
            std::memcpy(out.GetData() + base, m_cur, size_t(n));
            out.SetCount(base + n);
        } else if (!AppendBytes(out, m_cur, n)) {
            return false;
        }
        m_cur = p;
        int c = Peek();
        if (c == 0)
            return false;
        if (c != '\\') {
            if (!stop[c])
                continue; // a new block began with plain bytes
            return true;
        }
        // One-letter escapes whose letter is in the block go straight into
        // out, a run of them at once; "\u" and the rest take the general path.
        bool took = false;
        while (m_end - m_cur >= 2 && *m_cur == '\\') {
            int count = out.GetCount();
            char plain = kPlainEscape.of[m_cur[1]];
            if (!plain || count >= out.GetCapacity())
                break;
            out.GetData()[count] = plain;
            out.SetCount(count + 1);
            m_cur += 2;
            took = true;
        }
        if (took)
            continue;
        Consume();
        ReadEscape();
    }
}

inline bool JsonReader::Finish(String& text)
{
    // The token was read into the caller's text; it gets its terminator.
    int count = text.GetCount();
    if (count < text.GetCapacity()) {
        text.GetData()[count] = 0;
        text.SetCount(count + 1);
        return true;
    }
    return FinishGrowing(text);
}

bool JsonReader::FinishGrowing(String& text)
{
    if (AppendBytes(text, "", 1))
        return true;
    text.Clear();
    return false;
}

inline bool JsonReader::ReadWholeToken(bool quoted, String& value)
{
#if defined(__SSE2__)
    // Most tokens end within sixteen bytes: found and copied in one step,
    // without the general loop.
    bool done = false;
    if (m_end - m_cur >= 16 && value.GetCapacity() - value.GetCount() >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_cur));
        if (int mask = quoted ? QuotedStops(v) : BareStops(v)) {
            int n = __builtin_ctz(unsigned(mask));
            int base = value.GetCount();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(value.GetData() + base), v);
            value.SetCount(base + n);
            m_cur += n;
            done = *m_cur != '\\' && *m_cur != 0;
        }
    }
    if (!done && !ReadToken(quoted, value))
        return false;
#else
    if (!ReadToken(quoted, value))
        return false;
#endif
    if (Peek() == '"' && !quoted)
        return false;
    if (quoted)
        Consume();
    SkipWhitespace();
    return true;
}

inline __attribute__((always_inline)) int JsonReader::OpenToken(bool& quoted)
{
    SkipWhitespace();
    int c = Peek();
    if (c == 0) {
        // A document cut short after a whole token still fails.
        return m_depth == -1 ? kEndOfInput : kError;
    }
    switch (c) {
    case '"':
        Consume();
        quoted = true;
        return kNoToken;
    case ',':
    case ':':
        return kError;
    case '[':
    case '{':
        if (m_depth == INT_MAX)
            return kError;
        ++m_depth;
        Consume();
        return kStart;
    case ']':
    case '}':
        if (m_depth > INT_MIN)
            --m_depth;
        Consume();
        SkipWhitespace();
        if (Peek() == ',')
            Consume();
        return kEnd;
    default:
        return kNoToken;
    }
}

int JsonReader::Next(String& name, String& value)
{
    ClearText(name);
    ClearText(value);
    if (LacksBlock())
        return kError; // no memory for the file's block
    if (value.GetCapacity() < kInitialToken)
        value.Reserve(kInitialToken);

    bool quoted = false;
    if (int token = OpenToken(quoted); token != kNoToken)
        return token;

#if defined(__SSE2__)
    // A bare element (a coordinate, mostly) ending within sixteen bytes at
    // the comma or bracket after it: the steps below in one.
    if (!quoted && m_end - m_cur >= 16 && value.GetCapacity() >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_cur));
        if (const int mask = BareStops(v)) {
            const int n = __builtin_ctz(unsigned(mask));
            const unsigned char c = m_cur[n];
            if (n > 0 && (c == ',' || c == ']' || c == '}')) {
                char* out = value.GetData();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
                out[n] = 0;
                value.SetCount(n + 1);
                m_quoted = false;
                m_cur += n + (c == ',');
                return kValue;
            }
        }
    }
#endif

    // A value, or the name of a member; read straight into value, and
    // handed over to name when a colon follows.
    if (!ReadWholeToken(quoted, value))
        return Fail(value);
    m_quoted = quoted;
    int c = Peek();
    if (c == ',' || c == ']' || c == '}') {
        if (!Finish(value))
            return kError;
        if (c == ',')
            Consume();
        return kValue;
    }
    if (c != ':' || !Finish(value))
        return Fail(value);
    std::swap(name, value);
    Consume();

    // The member's value.
    SkipWhitespace();
    c = Peek();
    quoted = false;
    if (c == '{' || c == '[') {
        if (m_depth == INT_MAX)
            return kError;
        ++m_depth;
        Consume();
        return kNamedStart;
    }
    if (c == '"') {
        Consume();
        quoted = true;
    } else if (c == ',' || c == ':' || c == ']' || c == '}' || (c >= 1 && c <= 31)) {
        return kError;
    }
    if (!ReadWholeToken(quoted, value))
        return Fail(value);
    m_quoted = quoted;
    c = Peek();
    if ((c != ',' && c != ']' && c != '}') || !Finish(value))
        return Fail(value);
    if (c == ',')
        Consume();
    return kValue;
}

bool JsonText::IsFolded(const char* word) const
{
    const size_t n = std::strlen(word);
    if (size_t(length) != n)
        return false;
    char buffer[64];
    if (n < sizeof buffer) {
        std::memcpy(buffer, data, n);
        buffer[n] = 0;
        return CompareText(buffer, word, false) == 0;
    }
    String text;
    CopyTo(text);
    return CompareText(text.GetText(), word, false) == 0;
}

template <bool Quoted>
inline __attribute__((always_inline)) bool JsonReader::ReadTextToken(int slot, JsonText& out)
{
    const unsigned char* start = m_cur;
    const unsigned char* p = Scan(Quoted, m_cur, m_end);
    if (m_fromFile || p == m_end || *p == '\\')
        return ReadTextTokenCopied(Quoted, slot, out);
    // The whole token lies in the text: handed out where it stands. A
    // quoted one stopped at its closing quote, the text holding no zero.
    out.data = reinterpret_cast<const char*>(start);
    out.length = int(p - start);
    m_cur = p;
    if constexpr (Quoted)
        Consume();
    else if (*p == '"')
        return false;
    SkipWhitespace();
    return true;
}

bool JsonReader::ReadTextTokenCopied(bool quoted, int slot, JsonText& out)
{
    // Escapes to decode, the text's end, or a file block that the next
    // refill overwrites.
    String& text = m_texts[slot];
    ClearText(text);
    // Room for the short runs' sixteen-byte stores from the first token on.
    if (text.GetCapacity() < 64)
        text.Reserve(64);
    if (!ReadToken(quoted, text) || !Finish(text))
        return false;
    out.data = text.GetData();
    out.length = text.GetCount() - 1;
    if (Peek() == '"' && !quoted)
        return false;
    if (quoted)
        Consume();
    SkipWhitespace();
    return true;
}

int JsonReader::NextText(JsonText& name, JsonText& value)
{
    // Every step as in Next; only the tokens are not copied.
    name = JsonText();
    value = JsonText();
    if (LacksBlock())
        return kError;

    bool quoted = false;
    if (int token = OpenToken(quoted); token != kNoToken)
        return token;

    if (!(quoted ? ReadTextToken<true>(0, value) : ReadTextToken<false>(0, value))) {
        value = JsonText();
        return kError;
    }
    m_quoted = quoted;
    int c = Peek();
    if (c == ',' || c == ']' || c == '}') {
        if (c == ',')
            Consume();
        return kValue;
    }
    if (c != ':') {
        value = JsonText();
        return kError;
    }
    name = value;
    value = JsonText();
    Consume();

    SkipWhitespace();
    c = Peek();
    quoted = false;
    if (c == '{' || c == '[') {
        if (m_depth == INT_MAX)
            return kError;
        ++m_depth;
        Consume();
        return kNamedStart;
    }
    if (c == '"') {
        Consume();
        quoted = true;
    } else if (c == ',' || c == ':' || c == ']' || c == '}' || (c >= 1 && c <= 31)) {
        return kError;
    }
    if (!(quoted ? ReadTextToken<true>(1, value) : ReadTextToken<false>(1, value))) {
        value = JsonText();
        return kError;
    }
    m_quoted = quoted;
    c = Peek();
    if (c != ',' && c != ']' && c != '}') {
        value = JsonText();
        return kError;
    }
    if (c == ',')
        Consume();
    return kValue;
}
