#pragma once

#include "foundation/LogWriter.h"

#include <cstdint>
#include <string>

// Reports a file error where its cause is found and answers false, so a
// failing step reads `return Fail(FileError::Damaged, path);` and callers
// pass the false up without a message of their own.
inline bool Fail(FileError code, const char* fileName)
{
    LogFileError(code, fileName);
    return false;
}

// The same naming the place in the file as well: "<file>, <where>".
inline bool Fail(FileError code, const char* fileName, const std::string& where)
{
    const std::string place = std::string(fileName ? fileName : "") + ", " + where;
    return Fail(code, place.c_str());
}

// The line (from 1) of a text file holding the byte before offset: the line
// a reader took last when its position is offset. 0 when the file cannot be
// read.
int LineBeforeByte(const char* path, int64_t offset);

// The first 0 byte of a text file, -1 when there is none or the text is
// UTF-16: a crash while writing leaves runs of them, and a line reader takes
// each for a line end.
int64_t FirstZeroByte(const char* path);

// True, the file and the place said (byte and line), when a text file holds
// a 0 byte.
bool SaysZeroByte(const char* path);
