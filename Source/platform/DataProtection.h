#pragma once

#include <string>

// Secrets stored on disk for the current user only: sealed with a random key
// that lives in the user's configuration folder, never with one built into
// the program.
namespace Platform {

// "$XDG_CONFIG_HOME/ravolin/" (an absolute XDG_CONFIG_HOME only), else
// "$HOME/.config/ravolin/"; empty when neither is set.
std::string ProtectionKeyFolder();

// Seals clear bytes (authenticated encryption, a fresh nonce each time).
// The key file is made on first use: 32 random bytes, mode 0600, in a folder
// of mode 0700. False when the key can be neither read nor made.
bool ProtectBytes(const std::string& clear, std::string& sealed);

// Opens bytes sealed by ProtectBytes with the existing key. False when there
// is no key, or the bytes were not sealed with it or were changed.
bool UnprotectBytes(const std::string& sealed, std::string& clear);

// Creates the file, or empties an existing one, readable and writable by its
// owner only. A symbolic link at the path is not followed. False on failure.
bool CreatePrivateFile(const std::string& path);

// Asks the kernel to put the file's bytes on the disk, so a file renamed
// into place after it survives a power cut whole. False when that fails.
bool SyncFileToDisk(const std::string& path);

} // namespace Platform
