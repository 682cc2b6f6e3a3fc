#include "foundation/File.h"

#include "foundation/WideString.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kBufferSize = 64 * 1024;
// Single-byte lines are converted from at most this many bytes.
constexpr int kMaxConvertedLine = 8192;

// Steps left until the armed fault of each kind; 0 while none is armed.
std::atomic<int> g_faults[3];

// True when this step is the one armed to fail.
bool FaultHits(File::FaultStep step)
{
    std::atomic<int>& left = g_faults[step];
    int n = left.load(std::memory_order_relaxed);
    while (n > 0 && !left.compare_exchange_weak(n, n - 1))
        ;
    return n == 1;
}

} // namespace

void File::FailNth(FaultStep step, int nth)
{
    g_faults[step].store(nth > 0 ? nth : 0);
}

void File::ClearFaults()
{
    for (std::atomic<int>& f : g_faults)
        f.store(0);
}

bool File::ReplaceFile(const char* temp, const char* destination, bool sync)
{
    if (!temp || !destination || FaultHits(FaultRename))
        return false;
    return Platform::ReplaceFile(temp, destination, sync);
}

File::~File()
{
    Close();
}

// ---- Buffer management -------------------------------------------------

bool File::FlushWrite()
{
    if (m_wlen == 0)
        return !m_writeFailed;
    if (FaultHits(FaultWrite)) {
        m_writeFailed = true;
    } else {
        size_t n = std::fwrite(m_buf, 1, static_cast<size_t>(m_wlen), m_stream);
        if (n != static_cast<size_t>(m_wlen))
            m_writeFailed = true;
    }
    m_wlen = 0;
    return !m_writeFailed;
}

void File::DropReadAhead()
{
    if (m_rpos < m_rlen)
        std::fseek(m_stream, -static_cast<long>(m_rlen - m_rpos), SEEK_CUR);
    m_rpos = m_rlen = 0;
}

bool File::PrepareWrite()
{
    if (m_lastOp == LastOp::Read) {
        // The stream stands after the read-ahead; move it back to the byte
        // the caller is at. The seek also switches the stream to writing.
        DropReadAhead();
        std::fseek(m_stream, 0, SEEK_CUR);
    }
    m_lastOp = LastOp::Write;
    return true;
}

bool File::Fill()
{
    if (m_lastOp == LastOp::Write) {
        FlushWrite();
        std::fseek(m_stream, 0, SEEK_CUR);
    }
    m_lastOp = LastOp::Read;
    size_t n = std::fread(m_buf, 1, kBufferSize, m_stream);
    m_rpos = 0;
    m_rlen = static_cast<int>(n);
    return n > 0;
}

bool File::PutByte(unsigned char c)
{
    if (m_readOnly)
        return false;
    if (m_lastOp != LastOp::Write)
        PrepareWrite();
    if (m_wlen == kBufferSize && !FlushWrite())
        return false;
    m_buf[m_wlen++] = c;
    return true;
}

// ---- Virtual byte operations ---------------------------------------------

int File::GetChar()
{
    if (!m_stream)
        return -1;
    if (m_rpos < m_rlen)
        return m_buf[m_rpos++];
    if (!Fill())
        return -1;
    return m_buf[m_rpos++];
}

bool File::ReadExact(void* buf, int n)
{
    if (!m_stream || !buf || n < 0)
        return false;
    return Read(buf, n) == n;
}

int File::Read(void* buf, int n)
{
    if (!m_stream || !buf || n <= 0)
        return 0;
    unsigned char* dst = static_cast<unsigned char*>(buf);
    int done = 0;
    while (done < n) {
        if (m_rpos < m_rlen) {
            int take = std::min(n - done, m_rlen - m_rpos);
            std::memcpy(dst + done, m_buf + m_rpos, static_cast<size_t>(take));
            m_rpos += take;
            done += take;
            continue;
        }
        if (n - done >= kBufferSize) {
            // Large reads bypass the buffer.
            if (m_lastOp == LastOp::Write) {
                FlushWrite();
                std::fseek(m_stream, 0, SEEK_CUR);
            }
            m_lastOp = LastOp::Read;
            m_rpos = m_rlen = 0;
            size_t got = std::fread(dst + done, 1, static_cast<size_t>(n - done), m_stream);
            done += static_cast<int>(got);
            break;
        }
        if (!Fill())
            break;
    }
    return done;
}

bool File::PutChar(int c)
{
    if (!m_stream)
        return false;
    if ((m_flags & kText) && c == '\n' && !PutByte('\r'))
        return false;
    return PutByte(static_cast<unsigned char>(c));
}

bool File::WriteExact(const void* buf, int n)
{
    if (!m_stream || m_readOnly || n < 0 || (!buf && n > 0))
        return false;
    if (n == 0)
        return true;
    if (m_lastOp != LastOp::Write)
        PrepareWrite();
    if (n <= kBufferSize - m_wlen) {
        std::memcpy(m_buf + m_wlen, buf, static_cast<size_t>(n));
        m_wlen += n;
        return true;
    }
    if (!FlushWrite())
        return false;
    if (n < kBufferSize) {
        std::memcpy(m_buf, buf, static_cast<size_t>(n));
        m_wlen = n;
        return true;
    }
    if (FaultHits(FaultWrite) || std::fwrite(buf, 1, static_cast<size_t>(n), m_stream) != static_cast<size_t>(n)) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

int64_t File::Tell()
{
    if (!m_stream)
        return -1;
    long pos = std::ftell(m_stream);
    if (pos < 0)
        return -1;
    if (m_lastOp == LastOp::Read)
        return static_cast<int64_t>(pos) - (m_rlen - m_rpos);
    return static_cast<int64_t>(pos) + m_wlen;
}

bool File::Seek(int64_t offset, int origin)
{
    if (!m_stream || origin < 0 || origin > 2)
        return false;
    if (origin == 2) {
        FlushWrite();
        DropReadAhead();
        m_lastOp = LastOp::None;
        return std::fseek(m_stream, static_cast<long>(offset), SEEK_END) == 0;
    }
    int64_t target = offset;
    if (origin == 1) {
        int64_t here = Tell();
        if (here < 0)
            return false;
        target = here + offset;
    }
    if (target < 0)
        return false;
    if (m_lastOp == LastOp::Read) {
        // Inside the read-ahead only the buffer position moves.
        int64_t bufferStart = std::ftell(m_stream) - static_cast<int64_t>(m_rlen);
        if (target >= bufferStart && target <= bufferStart + m_rlen) {
            m_rpos = static_cast<int>(target - bufferStart);
            return true;
        }
    }
    FlushWrite();
    m_rpos = m_rlen = 0;
    m_lastOp = LastOp::None;
    return std::fseek(m_stream, static_cast<long>(target), SEEK_SET) == 0;
}

bool File::Close()
{
    if (!m_stream)
        return true;
    bool ok = FlushWrite();
    // A file only read flushes nothing: a flush fault is for one written.
    if (std::fclose(m_stream) != 0 || (!m_readOnly && FaultHits(FaultFlush)))
        ok = false;
    m_stream = nullptr;
    delete[] m_buf;
    m_buf = nullptr;
    m_rpos = m_rlen = m_wlen = 0;
    m_writeFailed = false;
    m_lastOp = LastOp::None;
    return ok;
}

// ---- Opening -------------------------------------------------------------

bool File::Open(const char* path, int flags, int codePage)
{
    Close();
    if (!path || !*path)
        return false;
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    const char* mode = (flags & kRead) ? "rb" : (flags & kWrite) ? "wb" : (flags & kAppend) ? "ab" : "r+b";
    // Reading takes regular files only: a FIFO named as layer data would
    // hang the load, a device would never end.
    std::FILE* stream = (flags & kCreateNew) && !(flags & kRead) && (flags & kWrite)
        ? Platform::CreateNewFile(native, (flags & kPrivate) != 0)
        : (flags & kRead) ? Platform::OpenRegularFile(native)
                          : std::fopen(native.c_str(), mode);
    if (!stream)
        return false;
    if (flags & kRead) {
        // Reading mode opens a folder without complaint; it is no file.
        std::error_code ec;
        if (std::filesystem::is_directory(native, ec)) {
            std::fclose(stream);
            return false;
        }
    }
    unsigned char* buf = new (std::nothrow) unsigned char[kBufferSize];
    if (!buf) {
        std::fclose(stream);
        return false;
    }
    // The File buffers on its own; a second buffer below would only copy.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    m_stream = stream;
    m_buf = buf;
    m_codePage = codePage;
    m_flags = flags;
    m_readOnly = (flags & kRead) != 0;
    m_path.Set(path);

    if ((flags & kText) && (flags & kRead)) {
        int b0 = GetChar();
        int b1 = GetChar();
        int b2 = GetChar();
        if (b0 == 0xFF && b1 == 0xFE) {
            m_codePage = 1200;
            Seek(2, 0);
        } else if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
            m_codePage = 1209;
        } else {
            Seek(0, 0);
        }
    } else if ((flags & kText) && (flags & kWrite)) {
        if (codePage == 1200)
            WriteExact("\xFF\xFE", 2);
        else if (codePage == 1209)
            WriteExact("\xEF\xBB\xBF", 3);
    } else if (!(flags & (kRead | kWrite)) && (flags & kAppend)) {
        std::fseek(m_stream, 0, SEEK_END);
    }
    return true;
}

// ---- Lines ----------------------------------------------------------------

bool File::FinishLine(String& out)
{
    if (!m_line.Add('\0'))
        return false;
    if (m_codePage == 1209)
        out.Set(m_line.GetData());
    else
        out.SetFromCodePage(m_line.GetData(), m_codePage, 0);
    return true;
}

namespace {

// The first byte of [q, end) that ends a line's run: a separator, a zero,
// or in text mode a carriage return; end when there is none. Sixteen bytes
// a step: a catalogue of long lines spent most of a search here.
const unsigned char* FindRunEnd(const unsigned char* q, const unsigned char* const end, unsigned char s1,
    unsigned char s2, unsigned char s3, bool text)
{
#ifdef __SSE2__
    const __m128i a = _mm_set1_epi8(char(s1)), b = _mm_set1_epi8(char(s2)), c = _mm_set1_epi8(char(s3)),
                  cr = _mm_set1_epi8(text ? '\r' : '\0'), zero = _mm_setzero_si128();
    while (end - q >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, zero)));
        const unsigned mask = unsigned(_mm_movemask_epi8(hits));
        if (mask)
            return q + __builtin_ctz(mask);
        q += 16;
    }
#endif
    for (; q < end; ++q) {
        const unsigned char ch = *q;
        if (ch == s1 || ch == s2 || ch == s3 || ch == 0 || (text && ch == '\r'))
            break;
    }
    return q;
}

} // namespace

bool File::ReadLineBuffered(String& out, unsigned char s1, unsigned char s2, unsigned char s3)
{
    const bool text = (m_flags & kText) != 0;
    const bool whole = m_codePage == 1209;
    bool stored = false;
    for (;;) {
        if (m_rpos >= m_rlen && !Fill()) {
            if (!stored)
                return false;
            break;
        }
        const unsigned char* begin = m_buf + m_rpos;
        const unsigned char* end = m_buf + m_rlen;
        const unsigned char* q = FindRunEnd(begin, end, s1, s2, s3, text);
        int run = static_cast<int>(q - begin);
        if (run > 0) {
            stored = true;
            int keep = whole ? run : std::min(run, kMaxConvertedLine - m_line.GetCount());
            if (keep > 0) {
                int at = m_line.GetCount();
                if (!m_line.SetCount(at + keep))
                    return false;
                std::memcpy(m_line.GetData() + at, begin, static_cast<size_t>(keep));
            }
        }
        m_rpos += run;
        if (q == end)
            continue;
        ++m_rpos;
        if (text && *q == '\r')
            continue;
        break;
    }
    return FinishLine(out);
}

bool File::ReadLineGeneric(String& out, unsigned char s1, unsigned char s2, unsigned char s3)
{
    const bool text = (m_flags & kText) != 0;
    const bool whole = m_codePage == 1209;
    bool stored = false;
    for (;;) {
        int c = GetChar();
        if (c < 0) {
            if (!stored)
                return false;
            break;
        }
        if (text && c == '\r')
            continue;
        if (c == s1 || c == s2 || c == s3 || c == 0)
            break;
        stored = true;
        if ((whole || m_line.GetCount() < kMaxConvertedLine) && !m_line.Add(static_cast<char>(c)))
            return false;
    }
    return FinishLine(out);
}

bool File::ReadLineUtf16(String& out, unsigned char s1, unsigned char s2, unsigned char s3)
{
    const bool text = (m_flags & kText) != 0;
    bool stored = false;
    for (;;) {
        int lo = GetChar();
        int hi = lo < 0 ? -1 : GetChar();
        if (hi < 0) {
            // The end, or half a unit left by a truncated file.
            if (!stored)
                return false;
            break;
        }
        // Whole units are compared: a character whose low byte equals a stop
        // byte (U+010A, U+040A ...) is text, not a line end.
        unsigned unit = static_cast<unsigned>(lo) | (static_cast<unsigned>(hi) << 8);
        if (text && unit == '\r')
            continue;
        if (unit == s1 || unit == s2 || unit == s3 || unit == 0)
            break;
        stored = true;
        out.AppendCodePoint(static_cast<char16_t>(unit));
    }
    if (out.IsAbsent())
        out.Set("");
    return true;
}

bool File::ReadLine(String& out, char stop1, char stop2, char stop3)
{
    out.Clear();
    if (!IsOpen()) {
        out.Set("");
        return false;
    }
    unsigned char s1 = static_cast<unsigned char>(stop1);
    unsigned char s2 = static_cast<unsigned char>(stop2);
    unsigned char s3 = static_cast<unsigned char>(stop3);
    if (m_codePage == 1200)
        return ReadLineUtf16(out, s1, s2, s3);
    m_line.SetCount(0);
    if (m_stream)
        return ReadLineBuffered(out, s1, s2, s3);
    return ReadLineGeneric(out, s1, s2, s3);
}

// ---- Writing text -----------------------------------------------------------

bool File::WriteText(const char* utf8)
{
    if (!IsOpen())
        return false;
    if (!utf8 || !*utf8)
        return true;
    if (m_codePage == 1200) {
        WideString wide;
        wide.SetUtf8(utf8);
        int units = wide.GetLength();
        Array<unsigned char> bytes;
        if (!bytes.SetCount(units * 2))
            return false;
        const char16_t* src = wide.GetText();
        for (int k = 0; k < units; ++k) {
            bytes[2 * k] = static_cast<unsigned char>(src[k] & 0xFF);
            bytes[2 * k + 1] = static_cast<unsigned char>(src[k] >> 8);
        }
        return WriteExact(bytes.GetData(), units * 2);
    }
    const char* bytes = utf8;
    String converted;
    if (m_codePage != 1209) {
        converted.SetToCodePage(utf8, m_codePage);
        bytes = converted.GetText();
    }
    // Runs between line feeds go out in one write; each line feed through
    // PutChar, which adds the carriage return of text mode.
    for (const char* p = bytes; *p;) {
        const char* lf = std::strchr(p, '\n');
        int run = static_cast<int>(lf ? lf - p : std::strlen(p));
        if (run > 0 && !WriteExact(p, run))
            return false;
        p += run;
        if (lf) {
            if (!PutChar('\n'))
                return false;
            ++p;
        }
    }
    return true;
}

bool File::WriteLine(const char* utf8)
{
    if (!WriteText(utf8))
        return false;
    if (m_codePage == 1200) {
        if (m_flags & kText)
            return WriteExact("\r\0\n\0", 4);
        return WriteExact("\n\0", 2);
    }
    return PutChar('\n');
}

bool File::Flush()
{
    if (m_inMemory)
        return true;
    if (!m_stream)
        return false;
    bool ok = FlushWrite();
    return std::fflush(m_stream) == 0 && !FaultHits(FaultFlush) && ok;
}

// ---- MemFile ------------------------------------------------------------------

MemFile::MemFile()
{
    m_inMemory = true;
}

MemFile::~MemFile()
{
    m_bytes.Clear();
}

int MemFile::GetChar()
{
    if (m_position < 0 || m_position >= m_bytes.GetCount())
        return -1;
    return m_bytes[m_position++];
}

bool MemFile::ReadExact(void* buf, int n)
{
    return buf && Read(buf, n) > 0;
}

int MemFile::Read(void* buf, int n)
{
    if (!buf || m_position < 0)
        return 0;
    int remain = m_bytes.GetCount() - m_position;
    if (n > remain)
        n = remain;
    if (n < 1)
        return 0;
    std::memcpy(buf, m_bytes.GetData() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

bool MemFile::PutChar(int c)
{
    unsigned char b = static_cast<unsigned char>(c);
    return WriteExact(&b, 1);
}

bool MemFile::WriteExact(const void* buf, int n)
{
    if (!buf || n < 1 || m_position < 0 || n > INT_MAX - m_position)
        return false;
    int end = m_position + n;
    if (end > m_bytes.GetCount() && !m_bytes.SetCount(end))
        return false;
    std::memcpy(m_bytes.GetData() + m_position, buf, static_cast<size_t>(n));
    m_position = end;
    return true;
}

bool MemFile::Seek(int64_t offset, int origin)
{
    int64_t target;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = m_position + offset;
    else if (origin == 2)
        target = m_bytes.GetCount() + offset;
    else
        return false;
    if (target < 0 || target >= m_bytes.GetCount())
        return false;
    m_position = static_cast<int>(target);
    return true;
}

bool MemFile::Close()
{
    m_bytes.Clear();
    return true;
}
