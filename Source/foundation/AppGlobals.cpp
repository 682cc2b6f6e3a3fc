#include "foundation/AppGlobals.h"

#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "platform/SystemPaths.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

struct Globals {
    String appFolder;
    String dataRoot;
    String projectionFolder;
    String deviceIdentity;
    String driveList;
    String osName;
    double startTime = 0;
    uint16_t defaultCodePage = 1250;
    double uiScale = 1.0;
    bool initialised = false;
};

Globals& ProcessValues()
{
    static Globals globals;
    return globals;
}

void SetFolder(String& out, const char* folder)
{
    out.Set(folder);
    if (!out.IsEmpty() && out.GetText()[out.GetLength() - 1] != '/')
        out.AppendChar('/');
}

// Seconds between 0001-01-01 on the system's day count and 2000-01-01.
constexpr double kYear2000 = 63113731200.0;

std::mutex g_randomLock;
bool g_randomSeeded = false;
uint32_t g_x, g_y, g_z, g_w;

std::mutex g_idLock;
bool g_guidStarted = false;
uint32_t g_guidCounter = 0;
bool g_shortIdStarted = false;
uint32_t g_lastShortId = 0;

uint32_t DeviceHash()
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(ProcessValues().deviceIdentity.GetText()); *p; ++p)
        h = h * 7 + *p - 32;
    return h;
}

void AppendHex8(String& out, uint32_t v)
{
    char buf[12];
    std::snprintf(buf, sizeof(buf), "%08X", v);
    out.Append(buf);
}

} // namespace

bool InitAppGlobals(const char* appFolder, const char* dataRoot, const char* deviceId,
    const char* driveList, const char* osName)
{
    Globals& g = ProcessValues();
    SetFolder(g.appFolder, appFolder);
    SetFolder(g.dataRoot, dataRoot);
    g.projectionFolder.Set(g.dataRoot.GetText());
    g.projectionFolder.Append("Projection/");
    g.deviceIdentity.Set(deviceId);
    g.driveList.Set(driveList);
    g.osName.Set(osName);
    g.defaultCodePage = 1250;
    g.uiScale = 1.0;
    g.startTime = GetNowTime();
    SetCrashLogInfo(g.dataRoot.GetText(), g.osName.GetText(), GetBuildDate(true));
    g.initialised = true;
    return true;
}

const String& AppFolder() { return ProcessValues().appFolder; }
void SetAppFolder(const char* folder) { ProcessValues().appFolder.Set(folder); }
const String& DataRoot() { return ProcessValues().dataRoot; }
void SetDataRoot(const char* folder) { ProcessValues().dataRoot.Set(folder); }
const String& ProjectionFolder() { return ProcessValues().projectionFolder; }
void SetProjectionFolder(const char* folder) { ProcessValues().projectionFolder.Set(folder); }
const String& DeviceIdentity() { return ProcessValues().deviceIdentity; }
void SetDeviceIdentity(const char* id) { ProcessValues().deviceIdentity.Set(id); }
const String& DriveList() { return ProcessValues().driveList; }
const String& OsName() { return ProcessValues().osName; }
void SetOsName(const char* name) { ProcessValues().osName.Set(name); }
double StartTime() { return ProcessValues().startTime; }
uint16_t DefaultCodePage() { return ProcessValues().defaultCodePage; }
void SetDefaultCodePage(uint16_t page) { ProcessValues().defaultCodePage = page; }
double UiScale() { return ProcessValues().uiScale; }
void SetUiScale(double scale) { ProcessValues().uiScale = scale; }
bool AppGlobalsInitialised() { return ProcessValues().initialised; }

String GetDefaultAppFolder()
{
    return String(Platform::ProgramFolder().c_str());
}

String GetDefaultDataRoot()
{
    String root(Platform::DocumentsFolder().c_str());
    root.Append("Ravolin/");
    return root;
}

bool FormatBuildDate(const char* compilerDate, const char* compilerTime, bool withTime, char out[16])
{
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (!compilerDate || std::strlen(compilerDate) < 11)
        return false;
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(compilerDate, months + 3 * m, 3) == 0)
            month = m + 1;
    int day = 0;
    int year = 0;
    if (month == 0 || std::sscanf(compilerDate + 3, "%d %d", &day, &year) != 2)
        return false;
    int hour = 0;
    int minute = 0;
    if (withTime && (!compilerTime || std::sscanf(compilerTime, "%d:%d", &hour, &minute) != 2))
        return false;
    if (day < 1 || day > 31 || year < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof(text), "%02d.%02d.%02d.%02d%02d", year % 100, month, day, hour, minute);
    else
        std::snprintf(text, sizeof(text), "%02d.%02d.%02d", year % 100, month, day);
    std::memcpy(out, text, 16);
    out[15] = 0;
    return true;
}

const char* GetBuildDate(bool withTime)
{
    // __DATE__ and __TIME__ follow SOURCE_DATE_EPOCH when it is set.
    static const struct Texts {
        char date[16] = "";
        char dateTime[16] = "";
        Texts()
        {
            FormatBuildDate(__DATE__, __TIME__, false, date);
            FormatBuildDate(__DATE__, __TIME__, true, dateTime);
        }
    } texts;
    return withTime ? texts.dateTime : texts.date;
}

bool GetDriveNames(Array<String>& out)
{
    out.SetCount(0);
    const char* p = ProcessValues().driveList.GetText();
    for (const char* end = std::strchr(p, ';'); end; p = end + 1, end = std::strchr(p, ';')) {
        String* entry = out.AddEmpty();
        if (!entry)
            return false;
        entry->Clear();
        for (const char* c = p; c < end; ++c)
            entry->AppendChar(*c);
        if (entry->IsAbsent())
            entry->Set("");
    }
    return true;
}

int Random(int n)
{
    uint32_t w;
    {
        std::lock_guard<std::mutex> lock(g_randomLock);
        if (!g_randomSeeded) {
            // The process clock differs from run to run, and so do the sequences.
            auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
            uint32_t x = static_cast<uint32_t>(ticks ^ (ticks >> 32) ^ static_cast<int64_t>(std::clock()));
            if (x == 0)
                x = 0x2545F491;
            g_x = x;
            g_y = x * 69069u;
            g_z = x ^ 0x9E3779B9u;
            g_w = g_y * g_z;
            g_randomSeeded = true;
        }
        uint32_t t = g_x ^ (g_x << 11);
        g_x = g_y;
        g_y = g_z;
        g_z = g_w;
        g_w = g_w ^ (g_w >> 19) ^ t ^ (t >> 8);
        w = g_w;
    }
    if (n < 1)
        return 0;
    return static_cast<int>(w % static_cast<uint32_t>(n));
}

void NewGuid(String& out)
{
    uint32_t h = DeviceHash();
    double t = GetNowTime();
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof(bits));
    uint32_t c;
    {
        std::lock_guard<std::mutex> lock(g_idLock);
        if (!g_guidStarted) {
            g_guidCounter = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)) * h);
            g_guidStarted = true;
        } else {
            ++g_guidCounter;
        }
        c = g_guidCounter;
    }
    out.Clear();
    AppendHex8(out, h);
    out.AppendChar('-');
    AppendHex8(out, static_cast<uint32_t>(bits));
    out.AppendChar('-');
    AppendHex8(out, static_cast<uint32_t>(bits >> 32));
    out.AppendChar('-');
    AppendHex8(out, c);
}

void NewShortId(String& out)
{
    uint32_t h = DeviceHash();
    double t = GetNowTime();
    uint32_t s = static_cast<uint32_t>(static_cast<int64_t>(t - kYear2000));
    {
        // Never hand out a value again: a third call within one second, or a
        // clock set back, continues after the last one.
        std::lock_guard<std::mutex> lock(g_idLock);
        if (g_shortIdStarted && static_cast<int32_t>(s - g_lastShortId) <= 0)
            s = g_lastShortId + 1;
        g_lastShortId = s;
        g_shortIdStarted = true;
    }
    out.Clear();
    AppendHex8(out, h);
    out.AppendChar('-');
    AppendHex8(out, s);
}

bool IsWindows8OrLater()
{
    return true;
}

bool StartThread(void (*routine)(void*), void* argument)
{
    if (!routine)
        return false;
    try {
        std::thread(routine, argument).detach();
    } catch (...) {
        return false;
    }
    return true;
}

int CompareReal(const double* a, const double* b)
{
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int CompareProduct(const RealPair* a, const RealPair* b)
{
    double pa = a->first * a->second;
    double pb = b->first * b->second;
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
