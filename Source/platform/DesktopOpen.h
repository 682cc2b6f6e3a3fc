#pragma once

#include <string>

// Handing a web page or a document to the desktop's preferred program.
namespace Platform {

// Starts "xdg-open" (found on PATH) with target as its one argument, never
// through a shell, and reaps it in the background. False when it could not
// be started.
bool LaunchDesktopOpen(const std::string& target);

// True for an address whose scheme is http or https (either case).
bool IsWebAddress(const std::string& url);

// The absolute, link-free path of an existing regular file; empty for
// anything else (missing, a folder, a device).
std::string RegularFilePath(const std::string& path);

} // namespace Platform
