#include "gnss/Ntrip.h"

#include "foundation/AppGlobals.h"
#include "foundation/Base64.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "platform/TcpSocket.h"
#include "settings/SettingsData.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A caster's source table: how long to wait for each piece, and how much
// of it is read at most.
constexpr int kSourceTableWaitMs = 30000;
constexpr size_t kSourceTableLimit = 1 << 20;
// A wait is cut in slices this long so that a stop ends it at once.
constexpr int kStopPollMs = 100;

bool Stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load();
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One ';'-separated field of a STR line stored by its index.
void StoreField(NtripMountPoint& r, int index, const char* f)
{
    switch (index) {
    case 1: r.mountPoint.Set(f); break;
    case 2: r.identifier.Set(f); break;
    case 3: r.format.Set(f); break;
    case 4: r.formatDetails.Set(f); break;
    case 5: r.carrier = std::atoi(f); break;
    case 6: r.navSystem.Set(f); break;
    case 7: r.network.Set(f); break;
    case 8: r.country.Set(f); break;
    case 9: r.latitude = float(std::atof(f)); break;
    case 10: r.longitude = float(std::atof(f)); break;
    case 11: r.nmea = std::atoi(f) != 0; break;
    case 12: r.solution = std::atoi(f); break;
    case 13: r.generator.Set(f); break;
    case 14: r.compression.Set(f); break;
    case 15:
        r.authentication = f[0] == 'N' ? 0 : f[0] == 'B' ? 1 : f[0] == 'D' ? 2 : uint8_t(f[0]);
        break;
    case 16: r.fee = f[0] == 'Y' ? true : f[0] == 'N' ? false : std::atoi(f) != 0; break;
    case 17: r.bitRate = std::atoi(f); break;
    default: break;
    }
}

int CompareFolded(const String& a, const String& b)
{
    if (a.IsAbsent() || b.IsAbsent())
        return a.IsAbsent() == b.IsAbsent() ? 0 : a.IsAbsent() ? 1 : -1;
    const char* ta = a.GetText();
    const char* tb = b.GetText();
    for (const char *p = ta, *q = tb;; ++p, ++q) {
        int ca = Utf8UpperAt(ta, p);
        int cb = Utf8UpperAt(tb, q);
        if (ca != cb || !ca)
            return ca - cb;
    }
}

// The scheme and host of the web-service base, without a path.
String ServiceRoot(const char* base)
{
    String root;
    const char* b = base ? base : "";
    const char* scheme = std::strstr(b, "://");
    const char* hostStart = scheme ? scheme + 3 : b;
    const char* end = std::strchr(hostStart, '/');
    size_t n = end ? size_t(end - b) : std::strlen(b);
    for (size_t i = 0; i < n; ++i)
        root.AppendChar(b[i]);
    return root;
}

bool HasControlCharacters(const String& text)
{
    for (const char* p = text.GetText(); *p; ++p)
        if (uint8_t(*p) < 32 || *p == 127)
            return true;
    return false;
}

} // namespace

namespace NTRIP {

bool ProcessSources(char* text, Array<NtripMountPoint>& out)
{
    CallTrace trace("NTRIP::ProcessSources");
    out.SetCount(0);
    if (!text)
        return false;
    char* line = std::strchr(text, '\n');
    if (!line)
        return false;
    ++line;
    while (*line) {
        if (std::strncmp(line, "ENDSOURCETABLE", 14) == 0)
            return true;
        char* end = std::strchr(line, '\n');
        char* next = end ? end + 1 : line + std::strlen(line);
        if (std::strncmp(line, "STR", 3) == 0) {
            NtripMountPoint record;
            char* field = line + 3;
            if (*field == ';')
                ++field;
            int index = 1;
            char* lineEnd = end ? end : next;
            for (;;) {
                char* sep = static_cast<char*>(std::memchr(field, ';', size_t(lineEnd - field)));
                if (!sep)
                    break; // the text after the last ';' is not stored
                *sep = 0;
                StoreField(record, index++, field);
                field = sep + 1;
            }
            if (!out.Add(std::move(record)))
                return false;
        }
        line = next;
    }
    return false;
}

int CompareMountPoints(const NtripMountPoint* a, const NtripMountPoint* b)
{
    int c = CompareFolded(a->country, b->country);
    return c ? c : CompareFolded(a->mountPoint, b->mountPoint);
}

String MakeSourcesUrl(const char* serviceBase, const char* user, const char* password, const char* domain, int port)
{
    const char* d = domain ? domain : "";
    const char* p = d;
    while (*p && uint8_t(*p) < '!')
        ++p;
    if (const char* slashes = std::strstr(p, "//"); slashes && slashes[2])
        d = slashes + 2;
    String url = ServiceRoot(serviceBase);
    url.Append("/en/api/get_ntrip_mount_points?username=");
    AppendQueryValue(url, user);
    url.Append("&password=");
    AppendQueryValue(url, password);
    url.Append("&domain=");
    AppendQueryValue(url, d);
    url.Append("&port=");
    url.AppendInt(port);
    return url;
}

bool GetSources(const char* domain, int port, Array<NtripMountPoint>& out, const std::atomic<bool>* stop)
{
    CallTrace trace("NTRIP::GetSources");
    out.SetCount(0);
    String user = SettingsData::CopyText(SettingsData::Get().CloudUser);
    String password = SettingsData::CopyText(SettingsData::Get().CloudPassword);
    String base = GetCore().GetWebApiUrl();
    // The address carries the cloud password: never over plain HTTP.
    if (std::strncmp(base.GetText(), "https://", 8) != 0)
        return false;
    String url = MakeSourcesUrl(base.GetText(), user.GetText(), password.GetText(), domain, port);
    String answer;
    {
        CallTrace fetch("GetNtripMountPoints");
        TransferLimit limit = TransferLimits::kSmallText;
        limit.cancel = stop;
        if (!HttpGet(url.GetText(), nullptr, nullptr, answer, limit))
            return false;
    }
    if (answer.FindNoCase("ENDSOURCETABLE") < 0)
        return false;
    String table(answer);
    return ProcessSources(const_cast<char*>(table.GetText()), out);
}

bool GetCasterSources(
    const char* domain, int port, Array<NtripMountPoint>& out, String& why, const std::atomic<bool>* stop)
{
    CallTrace trace("NTRIP::GetCasterSources");
    out.SetCount(0);
    why.Clear();
    // The host alone: a path or a port typed after it is no part of the name.
    const String typed = StripScheme(domain);
    String host;
    for (const char* p = typed.GetText(); *p && *p != '/' && *p != ':'; ++p)
        if (uint8_t(*p) > ' ')
            host.AppendChar(*p);
    if (host.IsEmpty()) {
        why.Set("No caster is set: enter its domain on the NTRIP page.");
        return false;
    }
    String where(host);
    where.AppendChar(':');
    where.AppendInt(port);
    std::string address;
    if (port <= 0 || port > 65535 || !Platform::ResolveIPv4(host.GetText(), address)) {
        why.Set("The caster cannot be found: ");
        why.Append(where.GetText());
        return false;
    }
    const int socket = Platform::TcpConnect(address, port, kSourceTableWaitMs);
    if (socket < 0) {
        why.Set("The caster does not answer: ");
        why.Append(where.GetText());
        return false;
    }
    String request("GET / HTTP/1.0\r\nHost: ");
    request.Append(where.GetText());
    request.Append("\r\nUser-Agent: NTRIP Ravolin/1.1\r\nConnection: close\r\n\r\n");
    std::string answer;
    if (Platform::TcpSend(socket, request.GetText(), request.GetLength()) == request.GetLength()) {
        char buffer[4096];
        int idleMs = 0;
        while (answer.size() < kSourceTableLimit && answer.find("ENDSOURCETABLE") == std::string::npos
            && idleMs < kSourceTableWaitMs && !Stopped(stop)) {
            const int got = Platform::TcpReceive(socket, buffer, int(sizeof buffer), kStopPollMs);
            if (got < 0)
                break;
            idleMs = got ? 0 : idleMs + kStopPollMs;
            answer.append(buffer, size_t(got));
        }
    }
    Platform::TcpClose(socket);
    if (Stopped(stop)) {
        why.Set("The mount-point list was stopped.");
        return false;
    }
    if (answer.find("ENDSOURCETABLE") == std::string::npos) {
        why.Set("The caster sent no source table: ");
        why.Append(where.GetText());
        return false;
    }
    String table(answer.c_str());
    if (!ProcessSources(const_cast<char*>(table.GetText()), out)) {
        why.Set("The caster's source table cannot be read.");
        return false;
    }
    if (out.GetCount() == 0) {
        why.Set("The caster's source table lists no mount point.");
        return false;
    }
    return true;
}

} // namespace NTRIP

String StripScheme(const char* domain)
{
    const char* d = domain ? domain : "";
    if (const char* s = std::strstr(d, "://"))
        d = s + 3;
    return String(d);
}

namespace {

std::atomic<NtripClient*> theClient {nullptr};

} // namespace

NtripClient& NtripClient::Get(GNSS& gnss)
{
    static NtripClient* client = [] {
        auto* c = new NtripClient(); // lives for the run
        SetGgaListener(c);
        theClient = c;
        return c;
    }();
    client->m_gnss = &gnss;
    return *client;
}

bool NtripClient::StopFor(GNSS& gnss, const char* reason)
{
    NtripClient* client = theClient.load();
    if (!client || client->m_gnss.load() != &gnss || !client->running)
        return false;
    client->Stop(reason);
    return true;
}

void NtripClient::Stop(const char* reason)
{
    // The thread and a stopping source may both get here: one message.
    if (!m_told.exchange(true))
        LogMessage(LogWarning, "NTRIP stopped", reason);
    Close();
    GetCore().ScheduleRedraw();
}

void NtripClient::OnGga(const String& gga, int resendInterval)
{
    std::lock_guard<std::mutex> guard(m_ggaLock);
    m_lastGga = gga;
    m_resendInterval = resendInterval;
}

bool NtripClient::Start()
{
    ++m_threads;
    if (StartThread([](void* c) { static_cast<NtripClient*>(c)->Run(); }, this))
        return true;
    --m_threads;
    return false;
}

void NtripClient::ReadSettings()
{
    SettingsData& s = SettingsData::Get();
    correctionPort = s.comPort.output.COMport.GetInt();
    correctionBaud = s.comPort.output.BaudRate.GetInt();
    correctionParity = s.comPort.output.Parity.GetInt();
    correctionDataBits = s.comPort.output.DataBits.GetInt();
    correctionStopBits = s.comPort.output.StopBits.GetInt();
    casterPort = s.ntrip.Port.GetInt();
    casterHost = StripScheme(SettingsData::CopyText(s.ntrip.Domain).GetText());
    userName = SettingsData::CopyText(s.ntrip.UserName);
    password = SettingsData::CopyText(s.ntrip.Password);
    mountPoint = SettingsData::CopyText(s.ntrip.MountPoint);
}

String NtripClient::MakeRequest() const
{
    String r("GET /");
    r.Append(mountPoint.GetText());
    r.Append(" HTTP/1.1\r\nHost: ");
    r.Append(casterAddress.GetText());
    r.AppendChar(':');
    r.AppendInt(casterPort);
    r.Append("\r\nUser-Agent: NTRIP Ravolin/1.1\r\n");
    if (!userName.IsEmpty() && !password.IsEmpty()) {
        String pair(userName);
        pair.AppendChar(':');
        pair.Append(password.GetText());
        String coded;
        Base64Encode(pair.GetText(), pair.GetLength(), coded);
        r.Append("Authorization: Basic ");
        r.Append(coded.GetText());
        r.Append("\r\n");
    }
    r.Append("Connection: keep-alive\r\n\r\n");
    return r;
}

void NtripClient::SendGga(int socket, long long& lastSend)
{
    String line;
    {
        std::lock_guard<std::mutex> guard(m_ggaLock);
        if (m_lastGga.IsEmpty())
            return;
        line = m_lastGga;
    }
    line.Append("\r\n");
    if (Platform::TcpSend(socket, line.GetText(), line.GetLength()) > 0) {
        Sleep(100);
        lastSend = Platform::SteadyMilliseconds();
    }
}

void NtripClient::Run()
{
    InstallCrashHandler();
    // Counted from its start: the exit waits for every thread, also one that
    // a stop already marked as not running.
    struct Alive {
        std::atomic<int>& count;
        ~Alive() { --count; }
    } alive {m_threads};
    CallTrace trace("NtripClient::Run");
    if (running.exchange(true))
        return; // one client at a time
    ReadSettings();
    // A run stopped from the button may still be ending: it must leave this
    // run's socket, port and flags alone, and its own send time.
    const uint32_t run = ++m_run;
    long long lastSend = 0;
    m_closing = false;
    if (!IsNetworkAvailable()) {
        LogMessage(LogWarning, "Please check your internet connection!", "");
        running = false;
        return;
    }
    m_told = false;
    int readerPort = SettingsData::Get().comPort.input.COMport.GetInt();
    // The client holds the receiver's port with the reader, or a port of its
    // own: never a bare number that may be closed under it.
    std::shared_ptr<SharedComPort> output;
    if (correctionPort == readerPort) {
        output = m_gnss.load()->GetReaderPort();
        if (!output) {
            LogMessage(LogError, "NTRIP error!", "The receiver's port is not open: connect the receiver first.");
            Finish(run, -1);
            return;
        }
    } else {
        ComHandle own = OpenComPort(correctionPort, correctionBaud, correctionParity, correctionDataBits,
            correctionStopBits);
        if (own != InvalidComHandle)
            output = std::make_shared<SharedComPort>(own);
    }

    if (HasControlCharacters(casterHost) || HasControlCharacters(mountPoint) || HasControlCharacters(userName)
        || HasControlCharacters(password)) {
        LogMessage(LogError, "NTRIP error!", "The caster settings hold control characters.");
        Finish(run, -1);
        return;
    }
    // A host that does not resolve must not send the credentials to the caster of an earlier run.
    casterAddress.Clear();
    std::string address;
    if (Platform::ResolveIPv4(casterHost.GetText(), address))
        casterAddress.Set(address.c_str());
    int socket = casterAddress.IsEmpty() ? -1 : Platform::TcpConnect(casterAddress.GetText(), casterPort, 10000);
    if (socket < 0) {
        LogMessage(LogError, "3. Socket connection error!", casterHost.GetText());
        Finish(run, -1);
        return;
    }
    m_socket = socket;
    String request = MakeRequest();
    int sent = Platform::TcpSend(socket, request.GetText(), request.GetLength());
    if (sent <= 0) {
        Sleep(100);
        sent = Platform::TcpSend(socket, request.GetText(), request.GetLength());
    }
    if (sent != request.GetLength()) {
        Finish(run, socket);
        return;
    }
    char buffer[1025];
    int got = Platform::TcpReceive(socket, buffer, 1024, 10000);
    Sleep(100);
    bool accepted = got >= 10 && buffer[0] == 'I' && buffer[1] == 'C' && buffer[2] == 'Y' && buffer[4] == '2'
        && buffer[5] == '0' && buffer[6] == '0' && buffer[8] == 'O' && buffer[9] == 'K';
    if (!accepted) {
        buffer[got > 0 ? got : 0] = 0;
        LogMessage(LogError, "NTRIP error!", PeerText(buffer).GetText());
        Finish(run, socket);
        return;
    }
    connected = true;
    SendGga(socket, lastSend);
    int losses = 0;
    // A newer run's flags are not this run's: it ends once replaced.
    while (Current(run)) {
        if (!IsNetworkAvailable()) {
            Sleep(1000);
            if (++losses > 10) {
                LogMessage(LogWarning, "Please check your internet connection!", "");
                break;
            }
            continue;
        }
        int interval;
        {
            std::lock_guard<std::mutex> guard(m_ggaLock);
            interval = m_resendInterval;
        }
        if (Platform::SteadyMilliseconds() - lastSend > 10LL * interval)
            SendGga(socket, lastSend);
        if (output && output->closed) {
            EndRun(run, "The receiver's port was closed.");
            break;
        }
        got = Platform::TcpReceive(socket, buffer, 1024, 1000);
        if (got < 0) {
            // The caster closed, or Close shut the socket.
            EndRun(run, "The caster ended the stream.");
            break;
        }
        if (got > 0 && output) {
            const int put = Forward(*output, buffer, got, run);
            if (put < 0) {
                EndRun(run, "The corrections cannot be written to the receiver's port.");
                break;
            }
            // A port that closed meanwhile is told apart at the loop's top.
            if (put < got && Current(run) && !output->closed) {
                EndRun(run, "The receiver takes no corrections: its port is not read.");
                break;
            }
            receivedBytes += got;
        }
        // Only an idle caster earns a pause; a busy stream must not fall behind.
        if (got == 0)
            Sleep(100);
    }
    Finish(run, socket);
}

bool NtripClient::Current(uint32_t run) const
{
    return connected && !m_closing && m_run == run;
}

int NtripClient::Forward(const SharedComPort& port, const char* bytes, int n, uint32_t run)
{
    // Short slices, so that a stop is seen while a receiver does not read;
    // a port that takes nothing for the whole stall time has stopped.
    constexpr int kSliceMs = 100;
    constexpr int kStallMs = 5000;
    int done = 0, stalled = 0;
    while (done < n && Current(run) && !port.closed) {
        const int put = WriteComPort(port.handle, bytes + done, n - done, kSliceMs);
        if (put < 0)
            return -1;
        done += put;
        stalled = put > 0 ? 0 : stalled + kSliceMs;
        if (stalled >= kStallMs)
            break;
    }
    return done;
}

bool NtripClient::EndFor(GNSS& gnss, int timeoutMs)
{
    NtripClient* client = theClient.load();
    if (!client || client->m_gnss.load() != &gnss)
        return true;
    client->Close();
    for (int waited = 0; client->m_threads > 0 && waited < timeoutMs; waited += 10)
        Sleep(10);
    return client->m_threads == 0;
}

void NtripClient::Close()
{
    // The thread closes its own socket; shutting it down here wakes it.
    m_closing = true;
    connected = false;
    Platform::TcpShutdown(m_socket);
}

void NtripClient::EndRun(uint32_t run, const char* reason)
{
    // A run closed on purpose, or one a newer run replaced, ends quietly:
    // the newer run is not its to stop.
    if (m_run == run && !m_closing)
        Stop(reason);
}

void NtripClient::Finish(uint32_t run, int socket)
{
    int mine = socket;
    m_socket.compare_exchange_strong(mine, -1);
    if (m_run == run) {
        connected = false;
        receivedBytes = 0;
        running = false;
    }
    Platform::TcpClose(socket);
    // The button's label follows the end of the client at once.
    GetCore().ScheduleRedraw();
}
