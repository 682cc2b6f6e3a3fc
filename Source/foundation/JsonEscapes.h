#pragma once

// What each byte of a text becomes inside a JSON string, as String::AppendJson
// writes it: 0 itself, 1 nothing (a control byte without a two-letter escape,
// or the terminator), otherwise the letter after a backslash. Writers copy the
// runs of 0 bytes at once.
struct JsonEscapeTable {
    char code[256] = {};
    constexpr JsonEscapeTable()
    {
        for (int c = 0; c < 0x20; ++c)
            code[c] = 1;
        code[int('\b')] = 'b';
        code[int('\t')] = 't';
        code[int('\n')] = 'n';
        code[int('\f')] = 'f';
        code[int('\r')] = 'r';
        code[int('"')] = '"';
        code[int('/')] = '/';
        code[int('\\')] = '\\';
    }
};
inline constexpr JsonEscapeTable kJsonEscapes;
