#pragma once

#include "foundation/String.h"
#include "foundation/SystemServices.h"

#include <cstdint>

class GNSS;

// What the input threads need of the main window: the one-shot timer that
// refreshes the position on the user-interface thread (10 ms), and a repaint
// after a source failed. Called from worker threads.
class GnssInputHost {
public:
    virtual void ArmPositionTimer() = 0;
    virtual void RefreshWindow() = 0;

protected:
    ~GnssInputHost() = default;
};

// Opens a COM port with the receiver link settings; the invalid handle when
// it cannot be opened.
ComHandle OpenReceiverPort(int port);

// Hands receiver text to the state with the NMEA log and validity-interval
// settings: whole sentences, or raw bytes to assemble with preprocess set.
bool ReadNmea(GNSS& gnss, const char* text, bool preprocess);

// Splits a byte stream into sentences. A sentence ends at CR or LF, or where
// the next '$' starts, so none is lost at a chunk boundary; its text never
// holds a line end.
class NmeaSplitter {
public:
    template <typename HandOver>
    void Feed(const char* bytes, int n, HandOver&& handOver)
    {
        for (int i = 0; i < n; ++i) {
            char b = bytes[i];
            if (b == '$' && !m_pending.IsEmpty())
                Emit(handOver);
            if (b == '\r' || b == '\n') {
                Emit(handOver);
                continue;
            }
            if (m_pending.GetLength() < MaxPending)
                m_pending.AppendChar(b);
        }
    }
    void Clear() { m_pending.Clear(); }

private:
    static constexpr int MaxPending = 256; // longer runs are noise

    template <typename HandOver>
    void Emit(HandOver& handOver)
    {
        if (!m_pending.IsEmpty())
            handOver(m_pending.GetText());
        m_pending.Clear();
    }

    String m_pending;
};

// The input threads. Each runs while the state is connected and its own
// connection is the current one (a newer connect ends an older thread).
// Start them with StartGnssInput.
enum class GnssSource { ComPort, Replay, Geolocation };
// Starts a detached input thread; port for ComPort, path (null: the default
// "rvNmeaLog.txt" in the data root) for Replay. False when the thread could
// not start.
bool StartGnssInput(GNSS& gnss, GnssInputHost& host, GnssSource source, int port, const char* path);

// Sends the receiver set-up sentences; false when the port cannot be opened.
bool InitGnssReceiver(int port);
// One set-up line: the command, '*', its checksum in two upper-case hex digits, CR LF.
String MakeSetupSentence(const char* command);
