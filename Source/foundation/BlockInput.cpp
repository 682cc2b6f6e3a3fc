#include "foundation/BlockInput.h"

#include <cstring>
#include <new>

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
    m_start = m_cur = reinterpret_cast<const unsigned char*>(text);
    m_end = m_cur + std::strlen(text);
    m_passed = 0;
}

void BlockInput::StartBlocks()
{
    if (!m_block)
        m_block = new (std::nothrow) unsigned char[kBlockSize];
    m_fromFile = true;
    m_fileEnded = false;
    m_start = m_cur = m_end = m_block;
    m_passed = 0;
}
