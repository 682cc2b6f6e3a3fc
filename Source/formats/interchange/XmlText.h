#pragma once

#include "foundation/String.h"

#include <cstdint>

// Appends text with the five XML specials as entities and the control
// characters XML 1.0 forbids dropped, so a label holding "<" or "&" cannot
// break the document it goes into.
void AppendXmlEscaped(String& out, const char* text);

// "#RRGGBB" of a colour kept as 0xAABBGGRR.
void AppendHtmlColour(String& out, uint32_t abgr);
