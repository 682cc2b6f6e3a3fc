#pragma once

#include <string>

// The desktop clipboard, as UTF-8 text. The video subsystem the clipboard
// lives in is started on first use when the shell has not started it yet.
namespace Platform {

// True when the clipboard took the text.
bool PutClipboardText(const std::string& text);

// True when the clipboard could be reached and held text; out is emptied
// first.
bool TakeClipboardText(std::string& out);

} // namespace Platform
