#pragma once

#include "coords/Grid.h"
#include "foundation/Point.h"
#include "foundation/String.h"
#include "foundation/SystemServices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct GnssFix;

// Constellation codes of satellites in view.
enum GnssConstellation {
    ConstellationOther = 0,
    ConstellationGps = 1,
    ConstellationSbas = 2,
    ConstellationGlonass = 3,
    ConstellationGalileo = 4,
    ConstellationQzss = 5,
    ConstellationBeidou = 6,
    ConstellationNavic = 7,
};

struct GnssSatellite {
    int32_t prn = 0;
    int32_t elevation = 0; // degrees, 0..90
    int32_t azimuth = 0; // degrees, 0..360
    int32_t snr = 0; // dB-Hz, 0..99
    int32_t constellation = 0;
    int32_t used = -1; // 1 in the fix, 0 not, -1 not known
};

// The receiver's port as the COM reader opened it. The reader and the NTRIP
// client each hold it, and the last to let go closes it: neither can write
// to, or close, a number the system has since handed to another file.
class SharedComPort {
public:
    explicit SharedComPort(ComHandle opened)
        : handle(opened)
    {
    }
    ~SharedComPort() { CloseComPort(handle); }
    SharedComPort(const SharedComPort&) = delete;
    SharedComPort& operator=(const SharedComPort&) = delete;

    const ComHandle handle;
    // Set when the reader stops using it (the port went away or the source
    // was disconnected): its other holders stop too.
    std::atomic<bool> closed {false};
};

// The receiver state: one per run, written by the input threads and read by
// the user-interface thread. Writers of a sentence or fix hold `lock`, and so
// does every reader of more than one field.
class GNSS {
public:
    static constexpr int MaxSatellites = 120;
    static constexpr int MaxSentence = 126; // characters after the '$'
    static constexpr int MaxFields = 24;

    GNSS();

    void Reset();

    // Assembles sentences from raw receiver bytes (any number of whole and
    // partial sentences) and reads each one. False as soon as a complete
    // sentence is refused; a partial sentence waits for the next call.
    bool PreProcessReadNMEA(const char* text, int interval, bool log);

    // Reads one sentence "$...*hh" (CR LF optional). False when it does not
    // start with '$', has no '*' or its checksum does not match; true for
    // sentence types that are not read.
    bool ReadNMEA(const char* sentence, int interval, bool log);

    // Latitude ddmm.mmmm and longitude dddmm.mmmm with their letters; a
    // height of exactly 0 keeps the previous one.
    void SetPosition(double latitude, char ns, double longitude, char ew, double height);

    // ARGB grade of the current fix against the accuracy settings.
    uint32_t GetFixColor(double maxHrms, double maxPdop, int requiredQuality) const;

    // What the fix statistics take from the current state (caller holds the lock).
    void FillFix(GnssFix& fix) const;

    // A connect begins a new connection; input threads run while the state
    // is connected and their connection is the current one.
    uint32_t BeginConnection() { connected = true; return ++m_connection; }
    uint32_t CurrentConnection() const { return m_connection; }
    bool IsConnection(uint32_t c) const { return connected && m_connection == c; }

    // The port the COM reader holds, null while none runs; the NTRIP client
    // writes corrections to it.
    std::shared_ptr<SharedComPort> GetReaderPort() const;
    void SetReaderPort(std::shared_ptr<SharedComPort> port);
    // Lets go of the port when it is still the one held (a newer reader may
    // have set its own meanwhile).
    void ReleaseReaderPort(const SharedComPort* port);
    // Its handle, -1 while no reader runs.
    int GetReaderHandle() const;

    std::recursive_mutex lock;

    int32_t cycleCount = 0;
    int32_t cycleConstellation = 0;
    double previousEpochTime = 0;
    bool inSentence = false;
    int32_t sentenceLength = -1;
    char sentenceBuffer[MaxSentence + 2] = {};
    Grid wgs84;
    double hrms = 0;
    double rms3d = 0;
    int32_t fixQuality = 0;
    int32_t previousFixQuality = 0;
    int32_t fixType = 2;
    int32_t satellitesUsed = 0;
    int32_t satellitesInView = 0;
    // The fix came from the location service: its HRMS is the service's
    // estimate of the horizontal error.
    bool fromLocationService = false;
    double correctionAge = 0;
    double speed = 0; // m/s
    double course = 0; // degrees
    double pdop = 0;
    double hdop = 0;
    double vdop = 0;
    Point position; // x longitude, y latitude (WGS84 degrees), z ground height
    double utcTime = 0; // hhmmss.ss
    int32_t utcDate = 0; // ddmmyy
    double fixDateTime = 0;
    String lastGga;
    String lastSentence;
    std::atomic<bool> connected {false};
    double localizationDx = 0;
    double localizationDy = 0;
    String rawDataPath;
    GnssSatellite satellites[MaxSatellites];

private:
    std::atomic<uint32_t> m_connection {0};
    mutable std::mutex m_portLock;
    std::shared_ptr<SharedComPort> m_readerPort;

    void ReadGsv(const char* sentence, const char* const* fields, int fieldCount);
    void UpdateEpoch();
};

// Where the last GGA of a fix goes for an NTRIP caster; the NTRIP client sets
// it while it runs. Called under the GNSS lock.
class GgaListener {
public:
    virtual void OnGga(const String& gga, int resendInterval) = 0;

protected:
    ~GgaListener() = default;
};
void SetGgaListener(GgaListener* listener);

class GnssStat;
// Adds the record's current fix to the statistics under the record's lock;
// a null record adds nothing.
void NewPos(GnssStat& stat, GNSS* gnss);
