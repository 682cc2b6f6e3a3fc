#pragma once

#include "foundation/LogWriter.h"

// Reports a file error where its cause is found and answers false, so a
// failing step reads `return Fail(FileError::Damaged, path);` and callers
// pass the false up without a message of their own.
inline bool Fail(FileError code, const char* fileName)
{
    LogFileError(code, fileName);
    return false;
}
