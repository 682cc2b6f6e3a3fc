#include "foundation/BlockInput.h"

#include <cstring>
#include <new>

namespace {

constexpr int kBlockSize = 64 * 1024;

} // namespace

BlockInput::~BlockInput()
{
    m_file.Close();
    delete[] m_block;
}

void BlockInput::StartText(const char* text)
{
    m_file.Close();
    m_fromFile = false;
    if (!text)
        text = "";
    m_cur = reinterpret_cast<const unsigned char*>(text);
    m_end = m_cur + std::strlen(text);
}

void BlockInput::StartBlocks()
{
    if (!m_block)
        m_block = new (std::nothrow) unsigned char[kBlockSize];
    m_fromFile = true;
    m_fileEnded = false;
    m_cur = m_end = m_block;
}

int BlockInput::Refill()
{
    if (!m_fromFile || m_fileEnded || !m_block)
        return 0;
    int got = m_file.Read(m_block, kBlockSize);
    if (got <= 0) {
        m_fileEnded = true;
        m_cur = m_end = m_block;
        return 0;
    }
    m_cur = m_block;
    m_end = m_block + got;
    return *m_cur;
}

bool AppendBytes(Array<char>& out, const void* bytes, int n)
{
    if (n <= 0)
        return true;
    int base = out.GetCount();
    if (n > Array<char>::kMaxSlots - base || !out.SetCount(base + n))
        return false;
    std::memcpy(out.GetData() + base, bytes, size_t(n));
    return true;
}
