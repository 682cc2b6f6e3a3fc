#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

// Process-wide values set once at start by InitAppGlobals on the user-interface
// thread, before any worker starts, and read everywhere afterwards. The
// setters are for the start (the demos, the tests) and for the settings that
// change one; they store what they are given.
const String& AppFolder(); // folder of the program, ends with "/"
void SetAppFolder(const char* folder);
inline void SetAppFolder(const String& folder) { SetAppFolder(folder.GetText()); }
const String& DataRoot(); // the user's data, ends with "/"
void SetDataRoot(const char* folder);
inline void SetDataRoot(const String& folder) { SetDataRoot(folder.GetText()); }
const String& ProjectionFolder(); // DataRoot() + "Projection/"
void SetProjectionFolder(const char* folder);
inline void SetProjectionFolder(const String& folder) { SetProjectionFolder(folder.GetText()); }
const String& DeviceIdentity();
void SetDeviceIdentity(const char* id);
inline void SetDeviceIdentity(const String& id) { SetDeviceIdentity(id.GetText()); }
const String& DriveList(); // each drive followed by ";"
const String& OsName();
void SetOsName(const char* name);
inline void SetOsName(const String& name) { SetOsName(name.GetText()); }
double StartTime(); // local time value when the globals were set
uint16_t DefaultCodePage(); // of text conversions given no other
void SetDefaultCodePage(uint16_t page);
double UiScale(); // pixel-size factor of the user interface
void SetUiScale(double scale);
bool AppGlobalsInitialised();

// Stores the globals (absent texts become empty; folders get their final
// "/"), sets the projection folder, DefaultCodePage 1250, UiScale 1.0, the
// start time and prepares the crash log. Returns true.
bool InitAppGlobals(const char* appFolder, const char* dataRoot, const char* deviceId,
    const char* driveList, const char* osName);

// Where the program runs from, and the data root of the user's Documents
// folder ("Ravolin/" in it), for the start-up to pass to InitAppGlobals.
String GetDefaultAppFolder();
String GetDefaultDataRoot();

// The day the program was built, "yy.mm.dd", with ".hhmm" appended when
// withTime is set. The text stays valid for the whole run.
const char* GetBuildDate(bool withTime);
// The same layout from a compiler date ("Apr 15 2024") and time ("09:33:54");
// false when either cannot be read.
bool FormatBuildDate(const char* compilerDate, const char* compilerTime, bool withTime,
    char out[16]);

// One entry per ";"-terminated part of the drive list; false when out cannot grow.
bool GetDriveNames(Array<String>& out);

// A pseudo-random number from 0 to n - 1 (xorshift128, seeded on first use).
// n below 1 gives 0.
int Random(int n);

// New identifiers from the device identity and the local time:
// "%08X-%08X-%08X-%08X" and the short "%08X-%08X".
void NewGuid(String& out);
void NewShortId(String& out);

// Always true here: the system this runs on is newer than the test asks.
bool IsWindows8OrLater();

// Starts a detached thread running routine(argument); true when it started.
bool StartThread(void (*routine)(void*), void* argument);

// Ascending order of reals, for Array::Sort.
int CompareReal(const double* a, const double* b);
// Two reals whose product orders them.
struct RealPair {
    double first = 0;
    double second = 0;
};
// Ascending by first * second.
int CompareProduct(const RealPair* a, const RealPair* b);
