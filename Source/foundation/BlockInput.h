#pragma once

#include "foundation/Array.h"
#include "foundation/File.h"

#include <cstdint>
#include <cstring>

// Byte input shared by the pull readers: either a NUL-terminated text in
// memory (kept by the caller) or the reader's own File, read ahead in large
// blocks. Peek answers 0 at the end of either.
class BlockInput {
public:
    BlockInput() = default;
    ~BlockInput();
    BlockInput(const BlockInput&) = delete;
    BlockInput& operator=(const BlockInput&) = delete;

protected:
    static constexpr int kBlockSize = 64 * 1024;

    // Reads from text (null reads as the empty text); closes the file.
    void StartText(const char* text);
    // Reads from m_file, which the caller has opened.
    void StartBlocks();
    // True when the file source has no block to read into (out of memory).
    bool LacksBlock() const { return m_fromFile && !m_block; }

    int Peek()
    {
        if (m_cur < m_end)
            return *m_cur;
        return Refill();
    }
    // Inline with Peek: out of line it slows the readers' token loops.
    int Refill()
    {
        if (!m_fromFile || m_fileEnded || !m_block)
            return 0;
        int got = m_file.Read(m_block, kBlockSize);
        if (got <= 0) {
            m_fileEnded = true;
            m_passed += m_end - m_start;
            m_start = m_cur = m_end = m_block;
            return 0;
        }
        m_passed += m_end - m_start;
        m_start = m_cur = m_block;
        m_end = m_block + got;
        return *m_cur;
    }
    void Consume() { ++m_cur; }
    // Bytes read so far from the start of the text or file: where a reader
    // that gives up stopped making sense of its input.
    int64_t Consumed() const { return m_passed + (m_cur - m_start); }

    const unsigned char* m_cur = nullptr;
    const unsigned char* m_end = nullptr;
    const unsigned char* m_start = nullptr; // where the text or the block began
    int64_t m_passed = 0; // bytes of the blocks before this one
    bool m_fromFile = false;
    bool m_fileEnded = false;
    File m_file;
    unsigned char* m_block = nullptr; // file bytes read ahead
};

// Appends n bytes to a token buffer; false when it cannot grow. Inline:
// the readers call it for every run of plain bytes.
inline bool AppendBytes(Array<char>& out, const void* bytes, int n)
{
    if (n <= 0)
        return true;
    int base = out.GetCount();
    if (n > Array<char>::kMaxSlots - base || !out.SetCount(base + n))
        return false;
    std::memcpy(out.GetData() + base, bytes, size_t(n));
    return true;
}
