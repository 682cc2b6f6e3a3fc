#pragma once

#include "foundation/Array.h"
#include "foundation/File.h"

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
    int Refill();
    void Consume() { ++m_cur; }

    const unsigned char* m_cur = nullptr;
    const unsigned char* m_end = nullptr;
    bool m_fromFile = false;
    bool m_fileEnded = false;
    File m_file;
    unsigned char* m_block = nullptr; // file bytes read ahead
};

// Appends n bytes to a token buffer; false when it cannot grow.
bool AppendBytes(Array<char>& out, const void* bytes, int n);
