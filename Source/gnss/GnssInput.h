#pragma once

#include "foundation/String.h"
#include "foundation/SystemServices.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

class GNSS;

// Opens a COM port with the receiver link settings; the invalid handle when
// it cannot be opened.
ComHandle OpenReceiverPort(int port);

// Hands receiver text to the state with the NMEA log and validity-interval
// settings: whole sentences, or raw bytes to assemble with preprocess set.
// Without mayLog the NMEA log records nothing whatever its setting.
bool ReadNmea(GNSS& gnss, const char* text, bool preprocess, bool mayLog = true);

// Splits a byte stream into sentences. A sentence ends at CR or LF, or where
// the next '$' starts, so none is lost at a chunk boundary; its text never
// holds a line end.
class NmeaSplitter {
public:
    template <typename HandOver>
    void Feed(const char* bytes, int n, HandOver&& handOver)
    {
        int i = 0;
        while (i < n) {
            const char b = bytes[i];
            if (b == '\r' || b == '\n') {
                Emit(handOver);
                ++i;
                continue;
            }
            if (b == '$' && m_length > 0)
                Emit(handOver);
            // The run up to the next line end or '$' is copied at once.
            int end = i + 1;
            while (end < n && bytes[end] != '$' && bytes[end] != '\r' && bytes[end] != '\n')
                ++end;
            const int take = std::min(end - i, MaxPending - m_length);
            if (take > 0) {
                std::memcpy(m_pending + m_length, bytes + i, size_t(take));
                m_length += take;
            }
            i = end;
        }
    }
    void Clear() { m_length = 0; }

private:
    static constexpr int MaxPending = 256; // longer runs are noise

    template <typename HandOver>
    void Emit(HandOver& handOver)
    {
        if (m_length > 0) {
            m_pending[m_length] = 0;
            handOver(static_cast<const char*>(m_pending));
        }
        m_length = 0;
    }

    char m_pending[MaxPending + 1] = {};
    int m_length = 0;
};

// The input threads. Each runs while the state is connected and its own
// connection is the current one (a newer connect ends an older thread).
// Start them with StartGnssInput.
enum class GnssSource { ComPort, Replay, Geolocation };
// Starts a detached input thread; port for ComPort, path (null: the default
// "rvNmeaLog.txt" in the data root) for Replay. False when the thread could
// not start.
bool StartGnssInput(GNSS& gnss, GnssSource source, int port, const char* path);

// Writes one fix of the location service (the ten values of GetGeolocation)
// into the state, its height reduced by the antenna height as a GGA's is; its
// fix quality (11 when the service gave none) and satellite counts too.
void TakeLocationFix(GNSS& gnss, const double fix[10]);
// Writes the location service's satellites (GetGeolocationSatellites' lists
// of count) into the state for the sky plot: places outside the sky and
// PRNs of none are left out.
void TakeLocationSky(GNSS& gnss, const int* prn, const double* elevation, const double* azimuth,
    const int* used, const int* system, int count);

// Sends the receiver set-up sentences; false when the port cannot be opened.
bool InitGnssReceiver(int port);
// One set-up line: the command, '*', its checksum in two upper-case hex digits, CR LF.
String MakeSetupSentence(const char* command);
