#pragma once

#include "foundation/Array.h"

#include <cstdint>

// The system's one text type: UTF-8 bytes (never checked) ending with a NUL,
// and a parse cursor for reading a line field by field.
//
// The length counts the terminating NUL; 0 means no text. A String without a
// buffer is an absent text; a cleared one keeps its buffer and is the empty
// text. Case-insensitive work uses the byte-wise fold of Utf8UpperAt and
// never a locale.
class String : public Array<char> {
public:
    String() = default;
    String(const String& other);
    String(String&& other) noexcept;
    explicit String(const char* text);
    ~String() = default;

    // Copies the text and the cursor; an empty source frees the buffer.
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    // Byte storage.
    bool Reserve(int n);
    bool SetLength(int n); // no terminator is written
    String& Assign(const String& other); // bytes only, the cursor stays
    void TakeOver(String& other); // this cursor becomes 0

    // The text; never null (an absent text reads as ""). GetData gives the
    // raw buffer, null when absent; GetCount is the length with the NUL.
    const char* GetText() const { return m_items && m_count > 0 ? m_items : ""; }
    bool IsAbsent() const { return m_items == nullptr; }

    int GetCursor() const { return m_cursor; }
    void SetCursor(int cursor) { m_cursor = cursor; }

    // Setting and appending.
    void Set(const char* text);
    void Clear();
    void Append(const char* text);
    void AppendChar(char c);
    void PushChar(char c) { AppendChar(c); }
    void AppendCodePoint(char16_t code);
    void AppendJson(const char* text);
    void AppendHexText(const char* text, bool hex);

    // Queries.
    int GetLength() const { return m_count > 0 ? m_count - 1 : 0; }
    int GetCharCount() const;
    bool IsEmpty() const { return m_count == 0 || !m_items || m_items[0] == 0; }
    int Find(char c) const;
    // First case-insensitive occurrence starting in [start, end); end 0
    // means the whole text.
    int FindNoCase(const char* text, int start = 0, int end = 0) const;
    const char* GetCursorText() const;

    // Case-insensitive equality; two absent texts are equal.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }

    // Editing in place.
    int Replace(const char* find, const char* with);
    void IncrementNumber(int limit);
    void RemoveLastChar();
    void Truncate(int n);
    void Mid(int start, int count);
    void MakeSafeName();

    // Cursor readers: each reads at the cursor and advances it; nothing
    // happens when the cursor lies outside the text (ReadWord still clears out).
    void ReadInt(int& out);
    void ReadReal(double& out);
    // The cursor where ReadReal leaves it, the number not worked out.
    void SkipReal();
    void ReadWord(String& out, const char* delimiters = nullptr);

    // Code pages (see WideString.h for the numbers). maxBytes 0 means 8192;
    // for 1200 it counts 16-bit units.
    bool SetFromCodePage(const void* src, int codePage, int maxBytes = 0);
    bool SetToCodePage(const char* utf8, int codePage);
    bool SetFromWideCp1250(const char16_t* wide);

    // Numbers. A point is the decimal separator; groups are split by a blank.
    void SetInt(int n);
    void AppendInt(int n);
    void AppendUnsigned(unsigned n);
    void AppendInt64(int64_t n);
    void AppendHex(uint32_t n); // the four bytes, lowest first
    void AppendReal(double x, int precision, bool fixed);
    void AppendNumber(double x) { AppendReal(x, 12, false); }
    void AppendGroupedInt(int n);
    void AppendGroupedReal(double x, int precision, bool fixed);

    // Dates (DateTime.cpp). SetDateTime gives the empty text for the
    // no-time value -9999; SetDateTimeMask gives the "#" input mask of a
    // layout in the configured order and separator (false for 6 and more).
    bool SetDateTime(double t, int layout, int order, char separator);
    bool SetDateTimeMask(int layout);

    // Paths (Paths.cpp). Paths use "/" between folders.
    bool GetExtension(String& out) const; // from the last "." on
    bool GetAfterLast(char c, String& out) const; // whole text without c
    bool GetFileTitle(char c, String& out) const; // after c, without extension
    void BackslashToSlash();
    // Composes folder, the name's last part and an extension (its part after
    // the last "." up to ";"); false and no change when too long.
    bool MakePath(const char* folder, const char* name, const char* ext);
    // The text becomes target relative to the folder of base.
    bool MakeRelativePath(const char* base, const char* target);

    // Masks and the scrambler (TextMask.cpp). "#" in a mask takes one byte of
    // the text ("_" once it is used up); strip takes a filled mask apart.
    void ApplyMask(String& out, const char* mask, bool strip) const;
    void MaskPassword(String& out, bool showLast) const;
    // Scrambles or unscrambles in place; returns the byte count.
    int Scramble();

    // The text becomes the MD5 digest of its bytes as 32 upper-case
    // hexadecimal digits (Md5.cpp).
    void MD5Hash();

private:
    void AppendBytes(const char* bytes, int n);
    void Terminate();

    int m_cursor = 0;
};

// Appends value so that String::ReadWord (tab-ended words) reads it back
// whole: bare, or quoted with backslash escapes when it starts with a quote
// or holds a tab or a line break. A line break written bare would let a
// value forge further key lines.
void AppendWordText(String& line, const char* value);

// Case fold of the byte at p; text is the start of p's text, so a byte at the
// very start is never folded against what lies before it.
unsigned char Utf8UpperAt(const char* text, const char* p);
unsigned char Utf8LowerAt(const char* text, const char* p);

// Ordering comparisons: negative, 0 or positive. Folded unless exact; an
// absent (null) text sorts after every present one.
int CompareText(const char* a, const char* b, bool exact);
int CompareStringText(const String* a, const String* b, bool exact);
// For sorting arrays of NUL-terminated text pointers.
int CompareRawTextNoCase(const char* const* a, const char* const* b);
// For entries that begin with a String: folded, an empty text sorts last.
int CompareTextPtrNoCase(const String* a, const String* b);
// Numeric order of the reals the texts begin with; moves both cursors.
int CompareTextAsReal(String* a, String* b);

// Lenient number parsers of NUL-terminated texts; TextToInt stops at the
// ends of the 32-bit range.
int TextToInt(const char* text);
double TextToReal(const char* text);
double ReadRealAt(const char*& cursor);
// What ReadRealAt reads: the lenient grammar, correctly rounded (the
// nearest double).
double ReadRealLiteralAt(const char*& cursor);

// What AppendReal appends, written into buffer (64 bytes or more); returns
// the byte count. For writers that fill their own buffer.
int FormatRealInto(double x, int precision, bool fixed, char* buffer);

// x at exactly decimals places (0 to 18), never with an exponent: the
// digits of its shortest exact form padded with zeros, or rounded at the
// last place when that form has more. Empty for NaN and infinities.
// buffer takes kFixedTextBytes; returns the byte count, and ends the text
// with a NUL.
constexpr int kFixedTextBytes = 400;
int FormatFixedInto(double x, int decimals, char* buffer);

// Why a number cannot be kept by a numeric field of a type (Int or Real),
// width (characters, sign and point included; 0 for no limit) and decimals.
enum class NumberMisfit {
    None,
    NotNumber, // not wholly one number
    Decimals, // more decimals than the field keeps
    Digits, // more significant digits than a double keeps
    Range, // past the type's range (an Int's 32 bits), or not finite
    Width, // longer than the field at its decimals
    NoValue, // the number a cell keeps for no value (NoIntValue, NoRealValue)
};
NumberMisfit CheckNumberFit(double v, int type, int width, int decimals);
// True when a real v surely fits width at decimals, also after a move of up
// to slack units of its last decimal; false says nothing.
bool RealFitsByMagnitude(double v, int width, int decimals, double slack);
// The same for a typed text, exactly as typed; an empty text (null) fits,
// the number that stands for null does not.
// value, when given, takes the number of a text that fits.
NumberMisfit CheckNumberTextFit(const char* text, int type, int width, int decimals, double* value = nullptr);
// The user's words for a misfit ("" for None), untranslated.
const char* NumberMisfitText(NumberMisfit misfit);
