#include "foundation/String.h"

#include "foundation/ListEntries.h"
#include "foundation/Utf8.h"
#include "foundation/WideString.h"
#include "platform/HexDigit.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaxReplacements = 65536;

// Copies text with its terminator when it lies in the first 16 bytes, into
// to, which has room for 16; returns the text's length, or -1 when it is
// longer (to then holds its start). Within one page the 16 bytes are read
// at once: bytes past the terminator there cannot fault, though the address
// and thread sanitizers would call the read an overflow or a race.
#if defined(__SSE2__)
__attribute__((no_sanitize("address", "thread")))
#endif
int CopyShortText(const char* text, char* to)
{
#if defined(__SSE2__)
    if ((reinterpret_cast<uintptr_t>(text) & 4095) <= 4096 - 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
        const int ends = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        return ends ? __builtin_ctz(unsigned(ends)) : -1;
    }
#endif
    for (int k = 0; k < 16; ++k) {
        to[k] = text[k];
        if (text[k] == 0)
            return k;
    }
    return -1;
}

inline bool IsContinuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

inline bool IsTwoByteLead(int b)
{
    return b >= 0xC0 && b <= 0xDF;
}

// prev is the byte before b, or -1 at the start of a text.
inline unsigned char FoldUpper(unsigned char b, int prev)
{
    if (b <= 0x60)
        return b;
    if (b <= 0x7A)
        return b - 0x20;
    if (!IsContinuation(b) || !IsTwoByteLead(prev))
        return b;
    unsigned c = (unsigned(prev & 0x1F) << 6) | (b & 0x3F);
    if ((c >= 224 && c <= 255) || (c >= 945 && c <= 969) || (c >= 1072 && c <= 1103))
        return b & ~0x20;
    if (c >= 256 && c <= 539)
        return b & ~0x01;
    return b;
}

inline unsigned char FoldLower(unsigned char b, int prev)
{
    if (b <= 0x40)
        return b;
    if (b <= 0x5A)
        return b + 0x20;
    if (!IsContinuation(b) || !IsTwoByteLead(prev))
        return b;
    unsigned c = (unsigned(prev & 0x1F) << 6) | (b & 0x3F);
    if ((c >= 192 && c <= 223) || (c >= 913 && c <= 937) || (c >= 1040 && c <= 1071))
        return b | 0x20;
    if (c >= 256 && c <= 539)
        return b | 0x01;
    return b;
}

inline bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A search text folded once, byte by byte against its own predecessors,
// with a quick filter on the bytes that can start a match.
class FoldedPattern {
public:
    FoldedPattern(const FoldedPattern&) = delete;
    FoldedPattern& operator=(const FoldedPattern&) = delete;
    FoldedPattern() = default;
    FoldedPattern(const char* find, int n) { Prepare(find, n); }

    // True when the pattern was prepared from these bytes (short ones only).
    bool Holds(const char* find, int n) const
    {
        return n == m_length && n <= int(sizeof m_raw) && std::memcmp(m_raw, find, size_t(n)) == 0;
    }

    void Prepare(const char* find, int n)
    {
        m_length = n;
        if (n <= int(sizeof m_raw))
            std::memcpy(m_raw, find, size_t(n));
        unsigned char* bytes = m_small;
        if (n > int(sizeof m_small)) {
            m_large.SetCount(n);
            bytes = m_large.GetData();
        }
        int prev = -1;
        // Locals: stores to the byte arrays may alias any member.
        bool ascii = n <= int(sizeof m_small);
        for (int k = 0; k < n; ++k) {
            unsigned char b = static_cast<unsigned char>(find[k]);
            // ASCII without branches: search texts mix letters and marks.
            unsigned char folded = b < 0x80 ? static_cast<unsigned char>(b - (unsigned(b - 'a') < 26u) * 0x20)
                                            : FoldUpper(b, prev);
            bytes[k] = folded;
            prev = b;
            if (k < int(sizeof m_small)) {
                // An ASCII letter matches either case: compare with the case
                // bit set on both sides; any other byte exactly.
                unsigned char caseBit = static_cast<unsigned char>((unsigned(folded - 'A') < 26u) * 0x20);
                m_caseBits[k] = caseBit;
                m_lower[k] = folded | caseBit;
            }
            ascii = ascii && folded < 0x80;
        }
        m_ascii = ascii;
        m_bytes = bytes;
        unsigned char first = n > 0 ? bytes[0] : 0;
        m_first = first;
        m_firstAlt = (first >= 'A' && first <= 'Z') ? first + 0x20 : first;
        // A continuation byte may fold from several raw bytes: check each.
        m_anyFirst = first >= 0x80;
        unsigned char second = n > 1 ? bytes[1] : 0x80;
        m_pairFilter = n > 1 && first < 0x80 && second < 0x80;
        m_second = second;
        m_secondAlt = (second >= 'A' && second <= 'Z') ? second + 0x20 : second;
    }

    // First p in [from, lastStart] where the pattern matches text, which has
    // textLen bytes; -1 when none. The match may not run past textLen.
    int Next(const unsigned char* text, int textLen, int from, int lastStart) const
    {
        if (lastStart > textLen - m_length)
            lastStart = textLen - m_length;
#if defined(__SSE2__)
        // An ASCII pair leads the pattern: sixteen starts at a time keep only
        // those where both bytes match in either case. A byte of a UTF-8
        // sequence never folds to ASCII, so the filter loses no match.
        if (m_pairFilter) {
            const __m128i caseBit = _mm_set1_epi8(0x20);
            const bool firstLetter = m_first != m_firstAlt, secondLetter = m_second != m_secondAlt;
            const __m128i first = _mm_set1_epi8(char(m_firstAlt)), second = _mm_set1_epi8(char(m_secondAlt));
            const __m128i firstMask = firstLetter ? caseBit : _mm_setzero_si128();
            const __m128i secondMask = secondLetter ? caseBit : _mm_setzero_si128();
            // The second load reads up to p + 16, inside the text while
            // p + 15 <= lastStart and the pattern has two bytes or more.
            while (from + 15 <= lastStart) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
                __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstMask), first),
                    _mm_cmpeq_epi8(_mm_or_si128(b, secondMask), second));
                unsigned bits = unsigned(_mm_movemask_epi8(hits));
                while (bits) {
                    int p = from + __builtin_ctz(bits);
                    if (Matches(text, p))
                        return p;
                    bits &= bits - 1;
                }
                from += 16;
            }
        }
#endif
        for (int p = from; p <= lastStart; ++p) {
            if (!m_anyFirst) {
                if (m_first == m_firstAlt) {
                    const void* hit = std::memchr(text + p, m_first, size_t(lastStart - p + 1));
                    if (!hit)
                        return -1;
                    p = int(static_cast<const unsigned char*>(hit) - text);
                } else {
                    // A letter: the two cases differ only in bit 0x20. Eight
                    // bytes at a time until a word holds a candidate.
                    constexpr uint64_t kOnes = 0x0101010101010101ull;
                    const uint64_t wanted = kOnes * uint64_t(m_firstAlt);
                    while (p + 8 <= lastStart + 1) {
                        uint64_t word;
                        std::memcpy(&word, text + p, 8);
                        uint64_t x = (word | (kOnes * 0x20)) ^ wanted;
                        if ((x - kOnes) & ~x & (kOnes * 0x80))
                            break;
                        p += 8;
                    }
                    while (p <= lastStart && (text[p] | 0x20) != m_firstAlt)
                        ++p;
                    if (p > lastStart)
                        return -1;
                }
            }
            if (Matches(text, p))
                return p;
        }
        return -1;
    }

private:
    bool Matches(const unsigned char* text, int p) const
    {
        if (m_ascii) {
            // No text byte of a UTF-8 sequence folds to ASCII, so an ASCII
            // pattern compares eight bytes at a time.
            int k = 0;
            for (; k + 8 <= m_length; k += 8) {
                uint64_t word, bits, lower;
                std::memcpy(&word, text + p + k, 8);
                std::memcpy(&bits, m_caseBits + k, 8);
                std::memcpy(&lower, m_lower + k, 8);
                if ((word | bits) != lower)
                    return false;
            }
            for (; k < m_length; ++k) {
                if ((text[p + k] | m_caseBits[k]) != m_lower[k])
                    return false;
            }
            return true;
        }
        for (int k = 0; k < m_length; ++k) {
            unsigned char b = text[p + k];
            unsigned char folded;
            if (IsContinuation(b))
                folded = FoldUpper(b, p + k > 0 ? text[p + k - 1] : -1);
            else
                folded = (b >= 'a' && b <= 'z') ? b - 0x20 : b;
            if (folded != m_bytes[k])
                return false;
        }
        return true;
    }

    char m_raw[64];
    unsigned char m_small[64];
    unsigned char m_caseBits[64];
    unsigned char m_lower[64];
    bool m_ascii = false;
    Array<unsigned char> m_large;
    const unsigned char* m_bytes = nullptr;
    int m_length = -1;
    int m_first = 0;
    int m_firstAlt = 0;
    int m_second = 0;
    int m_secondAlt = 0;
    bool m_anyFirst = false;
    bool m_pairFilter = false;
};

} // namespace

// ---- construction and storage

String::String(const String& other)
    : Array<char>(other)
{
}

String::String(String&& other) noexcept
    : Array<char>(std::move(other))
    , m_cursor(other.m_cursor)
{
    other.m_cursor = 0;
}

String::String(const char* text)
{
    Set(text);
}

String& String::operator=(const String& other)
{
    if (this != &other) {
        Array<char>::Assign(other);
        m_cursor = other.m_cursor;
    }
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        Array<char>::TakeOver(other);
        m_cursor = other.m_cursor;
        other.m_cursor = 0;
    }
    return *this;
}

bool String::Reserve(int n)
{
    return Array<char>::Reserve(n);
}

bool String::SetLength(int n)
{
    return SetCount(n);
}

String& String::Assign(const String& other)
{
    Array<char>::Assign(other);
    return *this;
}

void String::TakeOver(String& other)
{
    Array<char>::TakeOver(other);
    m_cursor = 0;
    other.m_cursor = 0;
}

// ---- setting and appending

void String::Terminate()
{
    if (m_count > 0 && m_items[m_count - 1] == 0)
        return;
    if (!Reserve(m_count + 1))
        return;
    m_items[m_count++] = 0;
}

void String::AppendBytes(const char* bytes, int n)
{
    int base = m_count > 0 ? m_count - 1 : 0;
    if (n < m_capacity - base) {
        // memmove: the bytes may lie in this buffer.
        std::memmove(m_items + base, bytes, size_t(n));
        m_items[base + n] = 0;
        m_count = base + n + 1;
        return;
    }
    if (n > kMaxSlots - 1 - base)
        return;
    // The bytes may lie in this buffer, which the reserve moves.
    std::ptrdiff_t inside = -1;
    if (m_items && bytes >= m_items && bytes < m_items + m_capacity)
        inside = bytes - m_items;
    if (!Reserve(base + n + 1))
        return;
    if (inside >= 0)
        bytes = m_items + inside;
    std::memmove(m_items + base, bytes, size_t(n));
    m_items[base + n] = 0;
    m_count = base + n + 1;
}

void String::Set(const char* text)
{
    m_cursor = 0;
    if (!text)
        text = "";
    int n = int(std::strlen(text));
    if (!Reserve(n + 1))
        return;
    std::memmove(m_items, text, size_t(n));
    m_items[n] = 0;
    m_count = n + 1;
}

void String::Clear()
{
    m_count = 0;
    m_cursor = 0;
    if (m_items)
        m_items[0] = 0;
}

void String::Append(const char* text)
{
    if (!text) {
        Terminate();
        return;
    }
    int base = m_count > 0 ? m_count - 1 : 0;
    const auto at = reinterpret_cast<uintptr_t>(text), own = reinterpret_cast<uintptr_t>(m_items);
    const bool outside = at >= own + size_t(m_capacity) || at + 16 <= own;
    if (m_capacity - base > 16 && outside) {
        // Most appended texts are a word or two: copied up to their
        // terminator without the calls of strlen and memcpy.
        char* to = m_items + base;
        const int k = CopyShortText(text, to);
        if (k >= 0) {
            m_count = base + k + 1;
            return;
        }
        to[0] = 0; // still the end until the longer text is in
    }
    AppendBytes(text, int(std::strlen(text)));
}

void String::AppendChar(char c)
{
    AppendBytes(&c, 1);
}

void String::AppendCodePoint(char16_t code)
{
    if (code == 0)
        return;
    char bytes[4];
    AppendBytes(bytes, EncodeUtf8(code, bytes));
}

void String::AppendJson(const char* text)
{
    AppendChar('"');
    if (text) {
        for (const char* p = text; *p; ++p) {
            char c = *p;
            const char* escape = nullptr;
            switch (c) {
            case '\b': escape = "\\b"; break;
            case '\t': escape = "\\t"; break;
            case '\n': escape = "\\n"; break;
            case '\f': escape = "\\f"; break;
            case '\r': escape = "\\r"; break;
            case '"': escape = "\\\""; break;
            case '/': escape = "\\/"; break;
            case '\\': escape = "\\\\"; break;
            default: break;
            }
            if (escape)
                AppendBytes(escape, 2);
            else if (static_cast<unsigned char>(c) >= 0x20)
                AppendBytes(&c, 1);
        }
    }
    AppendChar('"');
}

void String::AppendHexText(const char* text, bool hex)
{
    if (!hex || !text) {
        Append(text);
        return;
    }
    static const char kDigits[] = "0123456789abcdef";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char pair[2] = { kDigits[*p >> 4], kDigits[*p & 15] };
        AppendBytes(pair, 2);
    }
    Terminate();
}

// ---- queries

int String::GetCharCount() const
{
    int n = 0;
    int len = GetLength();
    for (int k = 0; k < len; ++k) {
        if (!IsContinuation(static_cast<unsigned char>(m_items[k])))
            ++n;
    }
    return n;
}

int String::Find(char c) const
{
    int len = GetLength();
    if (len == 0)
        return -1;
    const void* hit = std::memchr(m_items, c, size_t(len));
    return hit ? int(static_cast<const char*>(hit) - m_items) : -1;
}

int String::FindNoCase(const char* text, int start, int end) const
{
    if (!m_items || !text)
        return -1;
    if (end == 0 || end > m_count)
        end = m_count;
    if (start < 0)
        start = 0;
    if (start >= end)
        return -1;
    int findLen = int(std::strlen(text));
    if (findLen == 0)
        return start;
    // A loop of finds asks for the same text again and again: the folded
    // pattern of the last short one is kept per thread.
    thread_local FoldedPattern last;
    if (!last.Holds(text, findLen))
        last.Prepare(text, findLen);
    return last.Next(reinterpret_cast<const unsigned char*>(m_items), m_count, start, end - 1);
}

const char* String::GetCursorText() const
{
    if (m_cursor < 0 || m_cursor >= m_count)
        return nullptr;
    return m_items + m_cursor;
}

// ---- comparison

unsigned char Utf8UpperAt(const char* text, const char* p)
{
    int prev = p > text ? static_cast<unsigned char>(p[-1]) : -1;
    return FoldUpper(static_cast<unsigned char>(*p), prev);
}

unsigned char Utf8LowerAt(const char* text, const char* p)
{
    int prev = p > text ? static_cast<unsigned char>(p[-1]) : -1;
    return FoldLower(static_cast<unsigned char>(*p), prev);
}

int CompareText(const char* a, const char* b, bool exact)
{
    if (!a || !b)
        return (a ? 0 : 1) - (b ? 0 : 1);
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    if (exact) {
        for (int k = 0;; ++k) {
            if (x[k] != y[k])
                return int(x[k]) - int(y[k]);
            if (x[k] == 0)
                return 0;
        }
    }
    int prevX = -1;
    int prevY = -1;
    for (int k = 0;; ++k) {
        unsigned char fx = FoldUpper(x[k], prevX);
        unsigned char fy = FoldUpper(y[k], prevY);
        if (fx != fy)
            return int(fx) - int(fy);
        if (x[k] == 0)
            return 0;
        prevX = x[k];
        prevY = y[k];
    }
}

namespace {

// The text of a String for comparing: null when absent.
inline const char* ComparableText(const String* s)
{
    if (!s || s->IsAbsent())
        return nullptr;
    return s->GetText();
}

} // namespace

int CompareStringText(const String* a, const String* b, bool exact)
{
    return CompareText(ComparableText(a), ComparableText(b), exact);
}

int CompareRawTextNoCase(const char* const* a, const char* const* b)
{
    return CompareText(*a, *b, false);
}

int CompareTextPtrNoCase(const String* a, const String* b)
{
    bool emptyA = a->IsEmpty();
    bool emptyB = b->IsEmpty();
    if (emptyA || emptyB)
        return int(emptyA) - int(emptyB);
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a->GetText());
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b->GetText());
    // Folding down first and then up, each against the predecessor as it
    // stands after the same step; nothing is copied.
    int prevX = -1, prevY = -1, prevLowX = -1, prevLowY = -1;
    for (int k = 0;; ++k) {
        unsigned char lowX = FoldLower(x[k], prevX);
        unsigned char lowY = FoldLower(y[k], prevY);
        unsigned char fx = FoldUpper(lowX, prevLowX);
        unsigned char fy = FoldUpper(lowY, prevLowY);
        if (fx != fy)
            return int(fx) - int(fy);
        if (x[k] == 0)
            return 0;
        prevX = x[k];
        prevY = y[k];
        prevLowX = lowX;
        prevLowY = lowY;
    }
}

int CompareTextAsReal(String* a, String* b)
{
    double x = 0;
    double y = 0;
    // Each read starts at its own beginning: a and b may be one String (a
    // sort compares its pivot with itself).
    a->SetCursor(0);
    a->ReadReal(x);
    b->SetCursor(0);
    b->ReadReal(y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool String::operator==(const char* text) const
{
    if (!m_items || !text)
        return !m_items && !text;
    return CompareText(GetText(), text, false) == 0;
}

bool String::operator==(const String& other) const
{
    return CompareStringText(this, &other, false) == 0;
}

int CompareKeyedText(const KeyedText* a, const KeyedText* b)
{
    return CompareIntAscending(&a->key, &b->key);
}

int CompareIdName(const IdName* a, const IdName* b)
{
    return CompareIntAscending(&a->id, &b->id);
}

int CompareNamedInt(const NamedInt* a, const NamedInt* b)
{
    return CompareStringText(&a->text, &b->text, false);
}

int CompareValueCountDescending(const ValueCount* a, const ValueCount* b)
{
    return a->count > b->count ? -1 : (a->count < b->count ? 1 : 0);
}

// ---- editing

int String::Replace(const char* find, const char* with)
{
    if (m_count == 0 || !find || !*find)
        return 0;
    int findLen = int(std::strlen(find));
    int withLen = with ? int(std::strlen(with)) : 0;
    int textLen = m_count - 1;
    FoldedPattern pattern(find, findLen);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_items);

    String result;
    int count = 0;
    int copied = 0;
    int p = 0;
    while (count < kMaxReplacements && (p = pattern.Next(s, textLen, p, textLen - findLen)) >= 0) {
        if (count == 0 && !result.Reserve(m_count + 16))
            return 0;
        result.AppendBytes(m_items + copied, p - copied);
        if (withLen > 0)
            result.AppendBytes(with, withLen);
        ++count;
        p += findLen;
        copied = p;
    }
    m_cursor = 0;
    if (count == 0)
        return 0;
    result.AppendBytes(m_items + copied, textLen - copied);
    Array<char>::TakeOver(result);
    return count;
}

void String::IncrementNumber(int limit)
{
    if (IsEmpty() || m_count >= limit)
        return;
    int len = GetLength();
    int k = len;
    while (k - 1 > 0 && m_items[k - 1] >= '0' && m_items[k - 1] <= '9')
        --k;
    uint64_t n = 1;
    if (k < len) {
        n = 0;
        for (int i = k; i < len; ++i)
            n = n * 10 + uint64_t(m_items[i] - '0');
    }
    Truncate(k);
    char digits[24];
    int d = 0;
    uint64_t next = n + 1;
    do {
        digits[d++] = char('0' + next % 10);
        next /= 10;
    } while (next);
    while (d > 0)
        AppendChar(digits[--d]);
}

void String::RemoveLastChar()
{
    int len = GetLength();
    if (len == 0)
        return;
    int k = len - 1;
    while (k > 0 && IsContinuation(static_cast<unsigned char>(m_items[k])))
        --k;
    Truncate(k);
}

void String::Truncate(int n)
{
    if (m_count == 0 || n < 0 || n > GetLength())
        return;
    m_items[n] = 0;
    m_count = n + 1;
}

void String::Mid(int start, int count)
{
    if (m_count == 0)
        return;
    int len = GetLength();
    if (start < 0)
        start = 0;
    if (start > len)
        start = len;
    if (count < 0)
        count = 0;
    if (count > len - start)
        count = len - start;
    std::memmove(m_items, m_items + start, size_t(count));
    m_items[count] = 0;
    m_count = count + 1;
}

void String::MakeSafeName()
{
    if (IsEmpty())
        return;
    const char* read = m_items;
    int write = 0;
    char16_t c;
    int n;
    while ((n = ReadUtf8Char(read, c)) > 0) {
        m_items[write++] = (n == 1 && IsAsciiAlnum(static_cast<unsigned char>(c))) ? char(c) : '_';
    }
    m_items[write] = 0;
    m_count = write + 1;
}

// ---- cursor readers

namespace {

// Exponents beyond this cannot change a finite double any more.
constexpr int kExponentCap = 100000;
// Fraction digits past this many cannot change the value noticeably and
// would overflow the digit accumulator.
constexpr double kFractionDigitsCap = 1e18;

inline bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The real grammar shared by the cursor reader and the text parsers: sign,
// digits, fraction, sign applied, exponent. at(i) gives byte i (0 past the
// end); returns the bytes consumed from pos. Without kValue only the bytes
// are found, as many as with it.
template <bool kValue = true, typename At>
int ParseReal(At at, int pos, double& out)
{
    double v = 0;
    bool negative = false;
    unsigned char c = at(pos);
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++pos;
    }
    while (IsDigit(c = at(pos))) {
        if constexpr (kValue)
            v = v * 10 + (c - '0');
        ++pos;
    }
    if (c == '.') {
        ++pos;
        double s = 0;
        double f = 1;
        while (IsDigit(c = at(pos))) {
            if constexpr (kValue) {
                if (s < kFractionDigitsCap) {
                    s = s * 10 + (c - '0');
                    f = f * 0.1;
                }
            }
            ++pos;
        }
        v = v + f * s;
    }
    if (negative)
        v = -v;
    if (c == 'e' || c == 'E') {
        ++pos;
        c = at(pos);
        bool down = false;
        if (c == '+' || c == '-') {
            down = c == '-';
            ++pos;
        }
        int n = 0;
        while (IsDigit(c = at(pos))) {
            if constexpr (kValue) {
                if (n < kExponentCap)
                    n = n * 10 + (c - '0');
            }
            ++pos;
        }
        // Stops early once the value can no longer change.
        for (int k = 0; k < n && v != 0 && std::isfinite(v); ++k)
            v = down ? v * 0.1 : v * 10;
    }
    out = v;
    return pos;
}

} // namespace

void String::ReadInt(int& out)
{
    if (m_cursor < 0 || m_cursor >= m_count)
        return;
    auto at = [this](int i) -> unsigned char {
        return i < m_count ? static_cast<unsigned char>(m_items[i]) : 0;
    };
    out = 0;
    int pos = m_cursor;
    if (m_count > 1) {
        while (at(pos) == ' ' || at(pos) == '\t')
            ++pos;
    }
    uint32_t v = 0;
    if (at(pos) == '0' && (at(pos + 1) == 'x' || at(pos + 1) == 'X')) {
        pos += 2;
        int d;
        while ((d = HexDigitValue(at(pos))) >= 0) {
            v = v * 16 + uint32_t(d);
            ++pos;
        }
    } else {
        bool negative = false;
        if (at(pos) == '+' || at(pos) == '-') {
            negative = at(pos) == '-';
            ++pos;
        }
        while (IsDigit(at(pos))) {
            v = v * 10 + uint32_t(at(pos) - '0');
            ++pos;
        }
        if (negative)
            v = 0u - v;
    }
    out = int(v);
    m_cursor = pos;
}

namespace {

// A real at cursor, after spaces and tabs, as ParseReal reads it; the
// cursor after it.
template <bool kValue>
int ReadRealFrom(const char* items, int count, int cursor, double& out)
{
    auto at = [items, count](int i) -> unsigned char {
        return i < count ? static_cast<unsigned char>(items[i]) : 0;
    };
    int pos = cursor;
    while (at(pos) == ' ' || at(pos) == '\t')
        ++pos;
    return ParseReal<kValue>(at, pos, out);
}

} // namespace

void String::ReadReal(double& out)
{
    if (m_cursor < 0 || m_cursor >= m_count)
        return;
    m_cursor = ReadRealFrom<true>(m_items, m_count, m_cursor, out);
}

void String::SkipReal()
{
    if (m_cursor < 0 || m_cursor >= m_count)
        return;
    double ignored;
    m_cursor = ReadRealFrom<false>(m_items, m_count, m_cursor, ignored);
}

void String::ReadWord(String& out, const char* delimiters)
{
    out.Clear();
    if (m_cursor < 0 || m_cursor >= m_count)
        return;
    auto at = [this](int i) -> unsigned char {
        return i < m_count ? static_cast<unsigned char>(m_items[i]) : 0;
    };
    auto isDelimiter = [delimiters](unsigned char c) {
        return c != 0 && delimiters && std::strchr(delimiters, c) != nullptr;
    };
    bool tabIsDelimiter = isDelimiter('\t');
    int pos = m_cursor;
    while (at(pos) == ' ' || (at(pos) == '\t' && !tabIsDelimiter))
        ++pos;
    if (at(pos) == '"') {
        ++pos;
        bool escape = false;
        for (;;) {
            unsigned char c = at(pos);
            if (c == 0)
                break;
            ++pos;
            if (escape) {
                switch (c) {
                case 'b': c = '\b'; break;
                case 't': c = '\t'; break;
                case 'n': c = '\n'; break;
                case 'f': c = '\f'; break;
                case 'r': c = '\r'; break;
                default: break;
                }
                out.AppendChar(char(c));
                escape = false;
            } else if (c == '\\') {
                escape = true;
            } else if (c == '"') {
                if (isDelimiter(at(pos)))
                    ++pos;
                break;
            } else {
                out.AppendChar(char(c));
            }
        }
    } else {
        int begin = pos;
        unsigned char c;
        while ((c = at(pos)) != 0 && c != '\t' && !isDelimiter(c))
            ++pos;
        out.AppendBytes(m_items + begin, pos - begin);
        if (c != 0)
            ++pos;
    }
    out.Terminate();
    m_cursor = pos;
}

void AppendWordText(String& line, const char* value)
{
    if (!value)
        value = "";
    bool quote = value[0] == '"';
    for (const char* p = value; *p && !quote; ++p)
        quote = *p == '\t' || *p == '\r' || *p == '\n';
    if (!quote) {
        line.Append(value);
        return;
    }
    line.AppendChar('"');
    for (const char* p = value; *p; ++p) {
        switch (*p) {
        case '\t': line.Append("\\t"); break;
        case '\r': line.Append("\\r"); break;
        case '\n': line.Append("\\n"); break;
        case '"': line.Append("\\\""); break;
        case '\\': line.Append("\\\\"); break;
        default: line.AppendChar(*p); break;
        }
    }
    line.AppendChar('"');
}

// ---- parsers of plain texts

int TextToInt(const char* text)
{
    if (!text)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Past the 32-bit range the nearest end, never a wrapped number.
    uint64_t v = 0;
    while (IsDigit(*p)) {
        v = v * 10 + uint64_t(*p++ - '0');
        if (v > uint64_t(INT32_MAX) + 1)
            v = uint64_t(INT32_MAX) + 1;
    }
    if (negative)
        return v > uint64_t(INT32_MAX) ? INT32_MIN : -int(v);
    return v > uint64_t(INT32_MAX) ? INT32_MAX : int(v);
}

double ReadRealAt(const char*& cursor)
{
    // Correctly rounded: digits scaled step by step drift by an ulp or more.
    return ReadRealLiteralAt(cursor);
}

double ReadRealLiteralAt(const char*& cursor)
{
    if (!cursor || !*cursor)
        return 0;
    const char* p = cursor;
    while (*p == ' ')
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char* const mantissa = p;
    // The digits as an integer while it stays exact, and how many of them
    // stand after the point: most numbers are read from these alone.
    constexpr uint64_t kExactLimit = (uint64_t(1) << 53) / 10;
    uint64_t digitsValue = 0;
    int fractionDigits = 0;
    bool exact = true;
    for (; IsDigit(static_cast<unsigned char>(*p)); ++p) {
        if (digitsValue < kExactLimit)
            digitsValue = digitsValue * 10 + uint64_t(*p - '0');
        else
            exact = false;
    }
    if (*p == '.') {
        for (++p; IsDigit(static_cast<unsigned char>(*p)); ++p) {
            if (digitsValue < kExactLimit) {
                digitsValue = digitsValue * 10 + uint64_t(*p - '0');
                ++fractionDigits;
            } else {
                exact = false;
            }
        }
    }
    const char* end = p;
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        // Taken even without digits, as the grammar has always taken it.
        const char* e = p + 1;
        const bool down = *e == '-';
        if (*e == '+' || *e == '-')
            ++e;
        const char* digits = e;
        for (; IsDigit(static_cast<unsigned char>(*e)); ++e) {
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (*e - '0');
        }
        if (e > digits)
            end = e;
        if (down)
            exponent = -exponent;
        p = e;
    }
    cursor = p;
    double v = 0;
    // An exact integer scaled by an exact power of ten is one correctly
    // rounded operation.
    static constexpr double kTens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
        1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    const long power = exponent - fractionDigits;
    if (exact && (digitsValue == 0 || (power >= -22 && power <= 22))) {
        v = double(digitsValue);
        if (digitsValue != 0)
            v = power < 0 ? v / kTens[-power] : v * kTens[power];
    } else {
        const auto read = std::from_chars(mantissa, end, v);
        if (read.ec == std::errc::result_out_of_range) {
            // Past the doubles either way: the first significant digit's
            // power tells which.
            long firstPower = 0;
            const char* q = mantissa;
            while (*q == '0')
                ++q;
            if (IsDigit(static_cast<unsigned char>(*q))) {
                while (IsDigit(static_cast<unsigned char>(*q++)))
                    ++firstPower;
            } else if (*q == '.') {
                for (++q; *q == '0'; ++q)
                    --firstPower;
            }
            v = firstPower + exponent > 0 ? HUGE_VAL : 0.0;
        } else if (read.ec != std::errc()) {
            v = 0;
        }
    }
    return negative ? -v : v;
}

double TextToReal(const char* text)
{
    return ReadRealAt(text);
}
