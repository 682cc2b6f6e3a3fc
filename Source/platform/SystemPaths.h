#pragma once

#include <string>

// Where the program and the user's documents live. The platform layer sits
// below the foundation, so it speaks std::string; callers convert.
namespace Platform {

// Absolute path of the running executable, empty when it cannot be read.
std::string ExecutablePath();

// Folder of the executable with a trailing '/', empty when unknown.
std::string ProgramFolder();

// The user's Documents folder with a trailing '/': $XDG_DOCUMENTS_DIR, else
// $HOME/Documents/, else the current folder.
std::string DocumentsFolder();

} // namespace Platform
