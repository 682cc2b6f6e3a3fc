#pragma once

#include "foundation/String.h"

// Stored secrets of the settings file.
namespace Protection {

// Scrambles a text in place with the device identity, so the stored value is
// bound to the machine: each byte XOR the identity byte at the same position
// (the identity repeats), kept to seven bits; a control value gets the high
// bit, the delete character becomes DeleteMarker. No byte comes out zero.
// Unchanged when the text or the identity is empty.
void PasswordHash(String& text);
// Reverses PasswordHash; gives seven-bit text. Unchanged when the text or
// the identity is empty.
void PasswordReverseHash(String& text);

inline constexpr unsigned char DeleteMarker = 0xFF;

// The sealed form of a secret for the settings file, as lower-case
// hexadecimal digits; an empty secret gives an empty text. False, with out
// empty, when the user's key cannot be had: the secret is then not stored.
bool ProtectValue(const char* clear, String& out);
// The secret behind a value made only of hexadecimal digits that opens with
// the user's key; false for any other value.
bool UnprotectValue(const char* stored, String& out);
// True for a value shaped like ProtectValue's output (hexadecimal pairs long
// enough for the seal's nonce and tag), whether or not it opens.
bool LooksSealed(const char* stored);

} // namespace Protection
