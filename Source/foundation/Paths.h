#pragma once

#include "foundation/String.h"

// Paths inside the system are UTF-8 with "/" between folders; a folder path
// ends with "/". Composed paths are limited to this many bytes.
constexpr int kMaxPathBytes = 4095;

// out = path up to and including its last "/"; empty when it has none.
// False only for an absent path.
bool GetFolderOfPath(const char* path, String& out);

// out = relative resolved against the folder of base, each leading "../"
// going up one folder. An absolute relative (leading "/", a drive letter or a
// four-letter URL scheme), an absent base or a base without a folder give
// relative unchanged; an absent relative gives the empty text. A result
// longer than kMaxPathBytes leaves out unchanged.
void ResolveRelativePath(String& out, const char* base, const char* relative);

// Splits a URL for the HTTP client: the scheme decides https (port 443,
// otherwise 80) unless an explicit port follows the host; pathAndQuery is
// everything from the "/" or "?" after the host or port.
void SplitUrl(const char* url, bool& https, String& host, int& port, String& pathAndQuery, bool& hasQuery);
