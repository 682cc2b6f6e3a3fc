#pragma once

#include "foundation/String.h"

class App;

// The program's start: data root, seeding, the one-time initialisation,
// the window with its splash, the self tests and the message loop.
namespace AppEntry {

// Copies what the data root lacks from the shipped folder "Userdir/":
// "AppFiles/" into the data root itself, "SampleProject/", "Projection/" and
// "Templates/" into the same-named folders. An existing file is never
// replaced, links are never followed, and what cannot be copied is skipped.
void SeedDataRoot(const char* userdir, const char* dataRoot);

// The one-time initialisation; true at once when the root map exists.
bool InitApplication(App& app, const char* appFolder, const char* dataRoot, const char* deviceId,
    const char* driveList);

// The project a command line names: the whole line, "\" turned into "/",
// when it ends in ".rvp" or ".rvj" (any case); empty otherwise.
String CommandLineProject(const char* commandLine);

// The data root: $RAVOLIN_DATA_ROOT when set (tests), else "Ravolin/" in
// the user's Documents folder; always ends with "/".
String ChooseDataRoot();

// Runs the program; the exit status (0, also when no window can be made).
int Run(App& app, const char* commandLine);

} // namespace AppEntry
