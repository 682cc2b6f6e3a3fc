#pragma once

// The value of one hexadecimal digit in either case, -1 for any other byte.
// Header only and free of system headers: it sits in the lowest library so
// that every layer shares the one definition.
constexpr int HexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
