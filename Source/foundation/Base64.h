#pragma once

#include "foundation/String.h"

// Standard base64 with "=" padding and no line breaks. out becomes the text;
// the result is its length.
int Base64Encode(const void* bytes, int count, String& out);

// Decodes count characters in groups of four. Characters outside the
// alphabet count as zero bits, so the text must hold no line breaks. out
// becomes the bytes (NUL-terminated, usable as a byte buffer); the result is
// the byte count. Fewer than two characters decode to nothing.
int Base64Decode(const char* text, int count, String& out);
