#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>
#include <cstdio>

// The one door to disk. A File is opened with a UTF-8 path, open flags and a
// code page, used through the virtual byte operations and the text helpers,
// and closed within the same operation. Text lines are converted from the
// file's code page to UTF-8 on reading and back on writing.
//
// Reads and writes go through the File's own buffer: written bytes reach the
// disk on Flush, Seek, Close or when the buffer fills, so a writer that must
// know its data is stored checks the result of Close (or Flush).
class File {
public:
    // Open flags. Read wins over write, write over append; with none of the
    // three an existing file is opened for reading and writing.
    static constexpr int kRead = 1; // must exist
    static constexpr int kWrite = 2; // created or truncated
    static constexpr int kAppend = 4; // created if missing, writes at the end
    static constexpr int kText = 0x10; // byte-order marks, CR LF line ends
    // With kWrite: the file must not exist yet (a symbolic link counts as
    // existing and is never followed); kPrivate makes it owner-only.
    static constexpr int kCreateNew = 0x20;
    static constexpr int kPrivate = 0x40;

    File() = default;
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Next byte 0-255, or -1 at the end or without an open file.
    virtual int GetChar();
    // True when exactly n bytes were read.
    virtual bool ReadExact(void* buf, int n);
    // Reads up to n bytes; returns the count.
    virtual int Read(void* buf, int n);
    // Writes one byte; in text mode a line feed gets a carriage return first.
    virtual bool PutChar(int c);
    // True when all n bytes were written.
    virtual bool WriteExact(const void* buf, int n);
    // Current position, -1 without an open file.
    virtual int64_t Tell();
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int64_t offset, int origin);
    // Writes what is buffered and closes; false when buffered data could not
    // be written. Closing twice is harmless.
    virtual bool Close();

    // Opens the file ("\" in the path counts as "/"); closes what was open
    // first. Text mode reads detect FF FE (UTF-16, code page 1200) and
    // EF BB BF (UTF-8, 1209); text mode writes put the mark of 1200 or 1209
    // first. A folder cannot be opened as a file.
    bool Open(const char* path, int flags, int codePage);

    // Reads one line in the file's code page into out as UTF-8. A line ends
    // at one of the stop bytes or a 0 unit (consumed, not stored); text mode
    // drops carriage returns. False at the end of the file when nothing was
    // read. Single-byte code pages keep the first 8192 bytes of a line.
    bool ReadLine(String& out, char stop1 = '\n', char stop2 = 0, char stop3 = 0);

    // Writes UTF-8 text converted to the file's code page; true for an empty
    // text, false when the file is not open or a write failed.
    bool WriteText(const char* utf8);
    // WriteText, then a line end (in UTF-16 files as 16-bit units).
    bool WriteLine(const char* utf8);
    bool Flush();

    // Renames a finished temporary file over its destination in one step,
    // so the destination is either the old file or the whole new one.
    // Without sync, the caller forces the file and the folder to the disk.
    static bool ReplaceFile(const char* temp, const char* destination, bool sync = true);

    // Fault seam for the save tests: from now on the nth write of a buffer
    // to the disk, the nth flush (Flush, or the one of Close) or the nth
    // ReplaceFile fails, as a full or failing disk would; nth 0 disarms.
    // Counts run across every File of the process.
    enum FaultStep { FaultWrite, FaultFlush, FaultRename };
    static void FailNth(FaultStep step, int nth);
    static void ClearFaults();

    bool IsOpen() const { return m_stream != nullptr || m_inMemory; }
    int GetFlags() const { return m_flags; }
    int GetCodePage() const { return m_codePage; }
    void SetCodePage(int codePage) { m_codePage = codePage; }
    const String& GetPath() const { return m_path; }

protected:
    // Set by files that keep their bytes in memory and never have a stream.
    bool m_inMemory = false;
    int m_flags = 0;
    int m_codePage = 1209;
    String m_path;

private:
    enum class LastOp { None, Read, Write };

    bool Fill();
    bool FlushWrite();
    void DropReadAhead();
    bool PrepareWrite();
    bool PutByte(unsigned char c);
    bool ReadLineBuffered(String& out, unsigned char s1, unsigned char s2, unsigned char s3);
    bool ReadLineGeneric(String& out, unsigned char s1, unsigned char s2, unsigned char s3);
    bool ReadLineUtf16(String& out, unsigned char s1, unsigned char s2, unsigned char s3);
    bool FinishLine(String& out);

    std::FILE* m_stream = nullptr;
    unsigned char* m_buf = nullptr;
    int m_rpos = 0; // next unread byte of the buffer
    int m_rlen = 0; // bytes read ahead into the buffer
    int m_wlen = 0; // bytes waiting to be written
    bool m_writeFailed = false;
    bool m_readOnly = false;
    LastOp m_lastOp = LastOp::None;
    // Bytes of the line being read, reused from line to line.
    Array<char> m_line;
};

// The File interface over bytes in memory, for documents that are built up
// and then handed on as a whole. It never has a stream; Seek keeps the
// position inside the bytes.
class MemFile : public File {
public:
    MemFile();
    ~MemFile() override;

    int GetChar() override;
    // Copies n bytes, or as many as remain; false only when nothing remains.
    bool ReadExact(void* buf, int n) override;
    int Read(void* buf, int n) override;
    // Overwrites the byte at the position or appends; no carriage return.
    bool PutChar(int c) override;
    bool WriteExact(const void* buf, int n) override;
    int64_t Tell() override { return m_position; }
    // The new position must lie inside the bytes (0 to size - 1).
    bool Seek(int64_t offset, int origin) override;
    // Frees the bytes; the position stays.
    bool Close() override;

    Array<unsigned char>& GetBytes() { return m_bytes; }
    const Array<unsigned char>& GetBytes() const { return m_bytes; }
    int GetSize() const { return m_bytes.GetCount(); }

private:
    int m_position = 0;
    Array<unsigned char> m_bytes;
};
