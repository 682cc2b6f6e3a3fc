#pragma once

#include "foundation/String.h"

#include <string>

// The two background tasks that talk to the maker's web site outside the
// cloud project protocol: the version check at start and the crash-log
// upload. Both report back only through the message list and request 11.
namespace Cloud {

// "v1." and the build date, yy.mm.dd.
std::string OwnVersion();
// The version text of a reply of exactly the form
// showVolinVersion({"version":"vN.N..."}); false for anything else (a line
// feed after it, an HTML page, an error text).
bool ReplyVersion(const String& reply, std::string& version);
// True when published is greater than own, compared number by number.
bool IsNewerVersion(const std::string& published, const std::string& own);

// The update site of the settings, with a closing "/".
std::string UpdateSiteUrl();
// The change-log file of a language: Hungarian (2) or English.
const char* ChangeLogFileName(int language);
// Site + "downloads/documents/" + file name.
void ChangeLogAddress(const char* fileName, String& out);
// The published version of a new-version request text; empty when none.
void PublishedVersion(const char* text, String& out);
// The notes of a downloaded change log (third line up to the first empty
// one), each followed by two line feeds, and when asked the first word of its
// title line (the version); false, said with the place, when it cannot be
// read whole as text.
bool ReadChangeLogNotes(const char* path, std::string& notes, std::string* version = nullptr);

// Worker bodies. The version check posts request 11 for a newer published
// version and, after the program itself changed, "Update:" and the notes.
unsigned GetVolinVersionAsync();
// Posts the crash log at *path and deletes it once the service answers "1";
// frees path.
unsigned SendCrashlogAsync(String* path);

// Start the workers on threads of their own; false when none started.
bool StartVersionCheck();
bool StartCrashLogSend(const char* path);

// Where crash logs go; the built-in address unless a test set another (null
// restores it).
std::string CrashReportAddress();
void SetCrashReportAddress(const char* url);

} // namespace Cloud
