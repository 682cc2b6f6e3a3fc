#pragma once

#include "foundation/Array.h"
#include "foundation/BlockInput.h"
#include "foundation/File.h"
#include "foundation/String.h"

#include <cstdint>
#include <cstring>

// A token as JsonReader::NextText hands it out: its bytes, without a
// terminator. A token without escapes read from a text points into that
// text; any other is decoded into the reader's own buffer. Valid until the
// next call of NextText: callers copy what they keep.
struct JsonText {
    const char* data = "";
    int length = 0;

    bool IsEmpty() const { return length == 0; }
    // Whether the token equals word as CompareText compares without case.
    bool Is(const char* word) const
    {
        // An ASCII word folds letter by letter; a byte above ASCII in the
        // token never folds to one. Other words take the full comparison.
        const auto up = [](unsigned char b) { return b >= 'a' && b <= 'z' ? b - 0x20 : b; };
        for (int k = 0; k < length; ++k) {
            const auto w = static_cast<unsigned char>(word[k]);
            if (w == 0)
                return false;
            if (w >= 0x80)
                return IsFolded(word);
            if (up(static_cast<unsigned char>(data[k])) != up(w))
                return false;
        }
        return word[length] == 0;
    }
    bool IsFolded(const char* word) const;
    // The token as a terminated text in out (as String::Set).
    void CopyTo(String& out) const
    {
        out.SetCursor(0);
        if (length >= out.GetCapacity() && !out.Reserve(length + 1)) {
            out.Clear();
            return;
        }
        std::memmove(out.GetData(), data, size_t(length));
        out.GetData()[length] = 0;
        out.SetCount(length + 1);
    }
};

// Pull tokenizer for JSON: every Next hands back one token with the member
// name and the value as text. It builds no tree and checks no value types;
// callers keep their own state and decide what a name means. Bare member
// names are accepted.
//
// The source is either a NUL-terminated UTF-8 text in memory (kept by the
// caller for the reader's lifetime) or the reader's own File, which the
// caller opens for reading and then hands over with StartFile.
class JsonReader : private BlockInput {
public:
    // Token kinds of Next.
    static constexpr int kError = 0; // malformed, or the input ended inside a token
    static constexpr int kStart = 1; // "{" or "[" without a name
    static constexpr int kValue = 2; // a value, named (member) or not (element)
    static constexpr int kNamedStart = 3; // "{" or "[" as the value of a named member
    static constexpr int kEnd = 4; // "}" or "]"
    static constexpr int kEndOfInput = 5; // only whitespace left, every container closed

    JsonReader();
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Starts over on text (null reads as the empty text); closes the file.
    void SetText(const char* text);

    // The file source: open it for reading (text mode, code page 1209), then
    // call StartFile. Bytes are read in large blocks, not one at a time.
    File& GetFile() { return m_file; }
    void StartFile();

    // Next token; name and value are emptied first and filled as the kind
    // says. After kError or kEndOfInput the caller stops.
    int Next(String& name, String& value);

    // Next without copying: the same tokens and kinds, name and value handed
    // out as JsonText (empty where Next empties them). Escapes are decoded
    // as Next decodes them.
    int NextText(JsonText& name, JsonText& value);

    // End test of a token at the current character. Escapes are consumed in
    // pairs, so a quote that reaches this test always closes a quoted token.
    bool IsDelimiter(bool inString);

    // Bytes read from the start of the input: after kError, about where the
    // input stopped being JSON.
    int64_t GetOffset() const { return Consumed(); }

    // -1 before the first container, +1 per container start, -1 per end.
    int GetDepth() const { return m_depth; }

    // Whether the last kValue was a quoted string (typed readers tell the
    // text "1" from the number 1 by it).
    bool WasQuoted() const { return m_quoted; }

    // Whether the input holds a zero byte from where reading stopped on
    // (reading on to the end of a file). Tokens end at a zero byte as at the
    // end of input, so a file reader that must refuse one asks after Next
    // answered kError or kEndOfInput. A text source holds none.
    bool RestHoldsZeroByte();

private:
    // Not a token kind: a name or a value follows.
    static constexpr int kNoToken = -1;
    // Reads up to a token's text: answers the end of input, an error or a
    // bracket itself, else kNoToken with quoted set when a '"' opened it.
    int OpenToken(bool& quoted);
    void SkipWhitespace()
    {
        // Most tokens are followed by at most a few blanks inside the block.
        while (m_cur < m_end && (*m_cur == ' ' || *m_cur == '\n' || *m_cur == '\r' || *m_cur == '\t'))
            ++m_cur;
        if (m_cur == m_end)
            SkipWhitespaceSlow();
    }
    void SkipWhitespaceSlow();
    // Appends one token (quoted when the opening quote was consumed) to out,
    // without a terminator. False when the input ended inside it.
    bool ReadToken(bool quoted, Array<char>& out);
    void ReadEscape();
    // A token as Next reads it into value: the token, its closing quote and
    // the blanks after it. False when malformed.
    bool ReadWholeToken(bool quoted, String& value);
    // A token as NextText reads it: in place when it holds no escape and
    // the source is a text, else decoded into m_texts[slot].
    template <bool Quoted>
    bool ReadTextToken(int slot, JsonText& out);
    bool ReadTextTokenCopied(bool quoted, int slot, JsonText& out);
    static bool Finish(String& text);
    static bool FinishGrowing(String& text);
    static int Fail(String& value)
    {
        value.Clear();
        return kError;
    }

    int m_depth = -1;
    bool m_quoted = false;
    // Where ReadToken puts the token: the caller's value, whose buffer is
    // thereby reused from token to token.
    Array<char>* m_out = nullptr;
    // NextText's buffers for a name and a value that must be decoded or
    // that come from a file block.
    String m_texts[2];
};
