#include "gnss/GnssInput.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "gnss/Gnss.h"
#include "gnss/Ntrip.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "GeoLoc.h"

namespace {

const char* const SetupCommands[] = {
    "$PASHQ,GPS,ON", "$PASHQ,GLO,ON", "$PASHQ,GAL,ON", "$PASHS,BDS,ON", "$PASHS,SBA,ON",
    "$PASHS,NPT,1,1", "$PASHQ,QZS,ON", "$PASHS,CPD,MOD,ROV", "$PASHS,NME,GGA,C,ON,1",
    "$PASHS,NME,ZEV,C,ON,1", "$PASHS,NME,GSV,C,ON,1", "$PASHS,NME,GLL,C,ON,1",
    "$PASHS,NME,GSA,C,ON,1", "$PASHS,NME,RMC,C,ON,1", "$PASHS,NME,POS,C,ON,1",
};

struct InputJob {
    GNSS* gnss;
    GnssSource source;
    int port;
    String path;
    uint32_t connection;

    bool Running() const { return gnss->IsConnection(connection); }
};

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A source that stopped on its own or could not start: the user sees it
// disconnected, with no fix left from it and no corrections sent for it.
void SourceStopped(InputJob& job, const char* title, const char* text)
{
    if (!job.Running())
        return;
    // Reset before the flag falls: a waiter may end the record once it sees
    // the source disconnected.
    job.gnss->Reset();
    job.gnss->connected = false;
    NtripClient::StopFor(*job.gnss, "The receiver's source stopped.");
    LogMessage(LogWarning, title, text);
    // The position refresh finds no fix and clears the view's position.
    GetCoreHost().ArmPositionTimer();
    GetCore().ScheduleRedraw();
}

void RunComReader(InputJob& job)
{
    CallTrace trace("ReadComPortAsync");
    ComHandle port = OpenReceiverPort(job.port);
    // A quick reconnect may find the port still held by the ending reader.
    for (int waited = 0; port == InvalidComHandle && waited < 2000 && job.Running(); waited += 200) {
        Sleep(200);
        port = OpenReceiverPort(job.port);
    }
    if (port == InvalidComHandle) {
        SourceStopped(job, "COM port", "The selected port is not available.");
        return;
    }
    auto shared = std::make_shared<SharedComPort>(port);
    job.gnss->SetReaderPort(shared);
    NmeaSplitter splitter;
    char chunk[256];
    bool lost = false;
    while (job.Running()) {
        int n = ::ReadComPort(port, chunk, sizeof chunk);
        if (n < 0) {
            lost = true;
            break;
        }
        splitter.Feed(chunk, n, [&](const char* sentence) {
            ReadNmea(*job.gnss, sentence, false);
            GetCoreHost().ArmPositionTimer();
        });
    }
    // The NTRIP client may still hold the port: it sees the flag and stops;
    // the port closes when the last holder lets go.
    shared->closed = true;
    job.gnss->ReleaseReaderPort(shared.get());
    shared.reset();
    if (lost)
        SourceStopped(job, "COM port", "The receiver's port was closed.");
}

void ReplayLog(InputJob& job)
{
    CallTrace trace("ReplayNmeaLogAsync");
    String logPath(DataRoot().GetText());
    logPath.Append("rvNmeaLog.txt");
    String path = job.path.IsEmpty() ? logPath : job.path;
    // The NMEA log would write into the file read here: the recording would
    // be cut and the replay would read its own echo.
    const bool replayingLog = path == logPath;
    File file;
    if (!file.Open(path.GetText(), File::kRead | File::kText, 1209)) {
        SourceStopped(job, "NMEA replay", "The NMEA log cannot be opened.");
        return;
    }
    bool anySentence = false;
    String line;
    while (job.Running()) {
        if (!file.ReadLine(line, '\n')) {
            // Without a single sentence a loop would spin for nothing.
            if (!anySentence || !file.Seek(0, 0)) {
                SourceStopped(job, "NMEA replay", "The NMEA log holds no sentence.");
                break;
            }
            continue;
        }
        const char* text = line.GetText();
        if (text[0] != '$')
            continue;
        anySentence = true;
        Property& logSwitch = SettingsData::Get().extDevices.NmeaLog;
        if (replayingLog && logSwitch.GetInt() != 0) {
            logSwitch.SetInt(0);
            LogMessage(LogWarning, "Nmea log", "The NMEA log is being replayed: it is not recorded meanwhile.");
        }
        ReadNmea(*job.gnss, text, false, !replayingLog);
        GetCoreHost().ArmPositionTimer();
        Sleep(200);
    }
    file.Close();
}

void PollGeolocation(InputJob& job)
{
    CallTrace trace("ReadGeolocationAsync");
    while (job.Running()) {
        double v[10] = {};
        if (!GetGeolocation(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9])) {
            SourceStopped(job, "Location service", "The location service gives no position.");
            return;
        }
        if (!job.Running())
            return;
        TakeLocationFix(*job.gnss, v);
        {
            constexpr int kMost = GNSS::MaxSatellites;
            int prn[kMost], used[kMost], system[kMost];
            double elevation[kMost], azimuth[kMost];
            const int n = GetGeolocationSatellites(prn, elevation, azimuth, used, system, kMost);
            TakeLocationSky(*job.gnss, prn, elevation, azimuth, used, system, n);
        }
        GetCoreHost().ArmPositionTimer();
        Sleep(1000);
    }
}

void RunInput(void* argument)
{
    InstallCrashHandler();
    InputJob* job = static_cast<InputJob*>(argument);
    switch (job->source) {
    case GnssSource::ComPort: RunComReader(*job); break;
    case GnssSource::Replay: ReplayLog(*job); break;
    case GnssSource::Geolocation: PollGeolocation(*job); break;
    }
    delete job;
}

} // namespace

ComHandle OpenReceiverPort(int port)
{
    const auto& link = SettingsData::Get().comPort.input;
    return OpenComPort(port, link.BaudRate.GetInt(), link.Parity.GetInt(), link.DataBits.GetInt(),
        link.StopBits.GetInt());
}

bool ReadNmea(GNSS& gnss, const char* text, bool preprocess, bool mayLog)
{
    CallTrace trace(preprocess ? "App::ReadNmea-preProc" : "App::ReadNmea");
    SettingsData& s = SettingsData::Get();
    bool log = mayLog && s.extDevices.NmeaLog.GetInt() != 0;
    int interval = s.ntrip.ValidityInterval.GetInt();
    return preprocess ? gnss.PreProcessReadNMEA(text, interval, log) : gnss.ReadNMEA(text, interval, log);
}

void TakeLocationFix(GNSS& g, const double fix[10])
{
    std::lock_guard<std::recursive_mutex> guard(g.lock);
    g.position.x = fix[1];
    g.position.y = fix[0];
    // Reduced to the ground as a receiver's GGA is: switching sources must
    // not move the height.
    g.position.z = fix[2] - GetCore().GetAntennaHeight();
    g.hrms = fix[3];
    g.rms3d = 0;
    g.course = 0;
    g.speed = 0;
    g.pdop = fix[7];
    g.hdop = fix[8];
    g.vdop = fix[9];
    // The service's own fix quality and satellite counts where it gave them.
    const double quality = fix[4];
    g.fixQuality = quality >= 1 && quality <= 16 ? int32_t(quality) : 11;
    g.satellitesUsed = fix[5] >= 0 && fix[5] <= GNSS::MaxSatellites ? int32_t(fix[5]) : 0;
    g.satellitesInView = fix[6] >= 0 && fix[6] <= GNSS::MaxSatellites ? int32_t(fix[6]) : 0;
    g.fromLocationService = true;
}

void TakeLocationSky(GNSS& g, const int* prn, const double* elevation, const double* azimuth, const int* used,
    const int* system, int count)
{
    std::lock_guard<std::recursive_mutex> guard(g.lock);
    int kept = 0;
    for (int i = 0; i < count && kept < GNSS::MaxSatellites; ++i) {
        if (prn[i] <= 0 || !(elevation[i] >= 0 && elevation[i] <= 90) || !(azimuth[i] >= 0 && azimuth[i] < 360))
            continue;
        GnssSatellite& s = g.satellites[kept++];
        s = GnssSatellite();
        s.prn = prn[i];
        s.elevation = int32_t(std::lround(elevation[i]));
        s.azimuth = int32_t(std::lround(azimuth[i])) % 360;
        s.used = used[i] ? 1 : 0;
        switch (system[i]) {
        case 0: s.constellation = ConstellationGps; break;
        case 1: s.constellation = ConstellationSbas; break;
        case 2: s.constellation = ConstellationGalileo; break;
        case 3: s.constellation = ConstellationBeidou; break;
        case 5: s.constellation = ConstellationQzss; break;
        case 6: s.constellation = ConstellationGlonass; break;
        case 7: s.constellation = ConstellationNavic; break;
        default: s.constellation = ConstellationOther; break;
        }
    }
    // The sky plot draws as many as are in view.
    if (kept > 0)
        g.satellitesInView = std::max(g.satellitesInView, int32_t(kept));
    for (int i = kept; i < GNSS::MaxSatellites; ++i)
        g.satellites[i] = GnssSatellite();
}

bool StartGnssInput(GNSS& gnss, GnssSource source, int port, const char* path)
{
    InputJob* job = new InputJob {&gnss, source, port, String(path ? path : ""), gnss.CurrentConnection()};
    if (!StartThread(&RunInput, job)) {
        delete job;
        return false;
    }
    return true;
}

String MakeSetupSentence(const char* command)
{
    unsigned sum = 0;
    for (const char* p = command + (command[0] == '$'); *p; ++p)
        sum ^= uint8_t(*p);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    String line(command);
    line.Append(tail);
    return line;
}

bool InitGnssReceiver(int port)
{
    ComHandle handle = OpenReceiverPort(port);
    if (handle == InvalidComHandle)
        return false;
    for (const char* command : SetupCommands) {
        String line = MakeSetupSentence(command);
        // A receiver that takes nothing must not hold the panel's button.
        WriteComPort(handle, line.GetText(), line.GetLength(), 1000);
    }
    CloseComPort(handle);
    return true;
}
