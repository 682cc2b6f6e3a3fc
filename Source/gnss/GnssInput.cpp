#include "gnss/GnssInput.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "gnss/Gnss.h"
#include "settings/SettingsData.h"

#include <chrono>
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
    GnssInputHost* host;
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

// A source that stopped on its own: the user sees it disconnected.
void SourceStopped(InputJob& job, const char* title, const char* text)
{
    if (!job.Running())
        return;
    job.gnss->connected = false;
    LogMessage(LogWarning, title, text);
    job.host->RefreshWindow();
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
        if (job.Running()) {
            // Reset before the flag falls: a waiter may end the record once
            // it sees the source disconnected.
            job.gnss->Reset();
            job.gnss->connected = false;
            LogMessage(LogWarning, "COM port", "The selected port is not available.");
            job.host->RefreshWindow();
        }
        return;
    }
    job.gnss->SetReaderHandle(port);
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
            job.host->ArmPositionTimer();
        });
    }
    job.gnss->SetReaderHandle(InvalidComHandle);
    CloseComPort(port);
    if (lost)
        SourceStopped(job, "COM port", "The receiver's port was closed.");
}

void ReplayLog(InputJob& job)
{
    CallTrace trace("ReplayNmeaLogAsync");
    String path = job.path;
    if (path.IsEmpty()) {
        path.Set(DataRoot.GetText());
        path.Append("rvNmeaLog.txt");
    }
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
        ReadNmea(*job.gnss, text, false);
        job.host->ArmPositionTimer();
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
        {
            GNSS& g = *job.gnss;
            std::lock_guard<std::recursive_mutex> guard(g.lock);
            g.position.x = v[1];
            g.position.y = v[0];
            g.position.z = v[2];
            g.hrms = v[3];
            g.rms3d = v[4];
            g.course = v[5];
            g.speed = v[6];
            g.pdop = v[7];
            g.hdop = v[8];
            g.vdop = v[9];
            g.fixQuality = 11;
        }
        job.host->ArmPositionTimer();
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

bool ReadNmea(GNSS& gnss, const char* text, bool preprocess)
{
    CallTrace trace(preprocess ? "App::ReadNmea-preProc" : "App::ReadNmea");
    SettingsData& s = SettingsData::Get();
    bool log = s.extDevices.NmeaLog.GetInt() != 0;
    int interval = s.ntrip.ValidityInterval.GetInt();
    return preprocess ? gnss.PreProcessReadNMEA(text, interval, log) : gnss.ReadNMEA(text, interval, log);
}

bool StartGnssInput(GNSS& gnss, GnssInputHost& host, GnssSource source, int port, const char* path)
{
    InputJob* job = new InputJob {&gnss, &host, source, port, String(path ? path : ""), gnss.CurrentConnection()};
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
        WriteComPort(handle, line.GetText(), line.GetLength());
    }
    CloseComPort(handle);
    return true;
}
