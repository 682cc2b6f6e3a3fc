#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "gnss/Gnss.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// One "STR" record of a caster's source table.
struct NtripMountPoint {
    String mountPoint;
    String identifier;
    String format;
    String formatDetails;
    int32_t carrier = 0;
    String navSystem;
    String network;
    String country;
    double latitude = 0;
    double longitude = 0;
    bool nmea = false;
    int32_t solution = 0;
    String generator;
    String compression;
    int32_t authentication = 0; // 0 none, 1 basic, 2 digest
    bool fee = false;
    int32_t bitRate = 0;
};

namespace NTRIP {

// Parses a source table (changed in place): the status line is skipped, every
// "STR" line becomes a record, "ENDSOURCETABLE" ends it. False when the text
// has no line, ends before the end line or memory runs out; what was read
// stays in out.
bool ProcessSources(char* text, Array<NtripMountPoint>& out);

// Country, then mount point, compared ignoring case; a text never set sorts
// after every set one.
int CompareMountPoints(const NtripMountPoint* a, const NtripMountPoint* b);

// The web-service address that lists a caster's mount points.
String MakeSourcesUrl(const char* serviceBase, const char* user, const char* password, const char* domain, int port);

// Fetches and parses the source table of a caster through the web service.
bool GetSources(
    const char* domain, int port, Array<NtripMountPoint>& out, const std::atomic<bool>* stop = nullptr);

// Asks the caster itself for its source table (a request for "/", no
// credentials) and parses it. False with why set when there is no caster
// setting, no answer, no table or no mount point in it, or when stop is set.
bool GetCasterSources(const char* domain, int port, Array<NtripMountPoint>& out, String& why,
    const std::atomic<bool>* stop = nullptr);

} // namespace NTRIP

// The one NTRIP connection: sends the receiver's GGA to the caster and
// forwards the caster's corrections unchanged to the receiver's port.
class NtripClient final : public GgaListener {
public:
    // The client of the run, made on first use; it listens for the GGA
    // sentences and uses the COM reader's port of the given receiver state.
    static NtripClient& Get(GNSS& gnss);

    // Starts Run on a detached thread; false when it could not start.
    bool Start();
    // The thread body: connect, check the caster's answer, forward corrections.
    void Run();
    // Ends the connection; the running thread sees it and ends.
    void Close();
    // When the client serves this receiver state: Close, then waits up to
    // timeoutMs for every client thread to end; false when one still runs.
    static bool EndFor(GNSS& gnss, int timeoutMs);
    // Ends the connection with a warning that says why (once per run).
    void Stop(const char* reason);
    // Stops the client when it runs for this receiver state; false when none
    // ran. The input threads call it when their source stops.
    static bool StopFor(GNSS& gnss, const char* reason);

    bool IsRunning() const { return running; }
    int64_t GetReceivedBytes() const { return receivedBytes; }

    void OnGga(const String& gga, int resendInterval) override;

    // The request sent to the caster (exposed for the checks of its form).
    String MakeRequest() const;

    std::atomic<bool> connected {false};
    std::atomic<bool> running {false};
    std::atomic<int64_t> receivedBytes {0};

    int correctionPort = 0;
    int correctionBaud = 9600, correctionParity = 0, correctionDataBits = 1, correctionStopBits = 0;
    int casterPort = 2101;
    String casterHost;
    String casterAddress;
    String userName;
    String password;
    String mountPoint;

private:
    NtripClient() = default;
    void ReadSettings();
    void SendGga(int socket, long long& lastSend);
    // Stops the client for a reason found by one run, while that run is the
    // current one and nobody closed it.
    void EndRun(uint32_t run, const char* reason);
    // Closes the socket of one run; the flags only while no newer run began.
    // The correction port closes with its last holder.
    void Finish(uint32_t run, int socket);
    // This run goes on: connected, not closing, not replaced.
    bool Current(uint32_t run) const;
    // Writes a block to the receiver's port: the count it took before a
    // stop, a stall or the port's end; -1 when the port failed.
    int Forward(const SharedComPort& port, const char* bytes, int n, uint32_t run);

    std::atomic<GNSS*> m_gnss {nullptr};
    std::mutex m_ggaLock;
    String m_lastGga;
    int m_resendInterval = 0;
    std::atomic<int> m_socket {-1};
    std::atomic<uint32_t> m_run {0};
    std::atomic<bool> m_closing {false};
    std::atomic<bool> m_told {false};
    std::atomic<int> m_threads {0};
};

// Cuts everything up to and including "://" from a caster host setting.
String StripScheme(const char* domain);
