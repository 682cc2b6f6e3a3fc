#include "gnss/Gnss.h"

#include "features/GnssStat.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::atomic<GgaListener*> ggaListener {nullptr};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The XOR of the characters between '$' and '*' must equal the two hex
// digits after the '*'; receivers always send them.
bool ChecksumMatches(const char* sentence, const char* star)
{
    unsigned sum = 0;
    for (const char* p = sentence + 1; p < star; ++p)
        sum ^= uint8_t(*p);
    int hi = HexDigit(star[1]);
    int lo = hi < 0 ? -1 : HexDigit(star[2]);
    return lo >= 0 && unsigned(hi * 16 + lo) == sum;
}

int Clamp(int v, int lo, int hi)
{
    return std::min(std::max(v, lo), hi);
}

int ConstellationOfTalker(char letter)
{
    switch (letter) {
    case 'P': return ConstellationGps;
    case 'L': return ConstellationGlonass;
    case 'A': return ConstellationGalileo;
    case 'Q': return ConstellationQzss;
    case 'B':
    case 'D': return ConstellationBeidou;
    case 'I': return ConstellationNavic;
    default: return ConstellationOther;
    }
}

// ddmm.mmmm to degrees.
double NmeaDegrees(double v)
{
    double d = std::floor(v * 0.01);
    return d + (v * 0.01 - d) * 5.0 / 3.0;
}

// Fields are not terminated: parses stop at the first character that does
// not belong to a number, so the ',' or '*' after a field ends it.
int FieldInt(const char* f) { return TextToInt(f); }
double FieldReal(const char* f)
{
    double v = TextToReal(f);
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

void SetGgaListener(GgaListener* listener)
{
    ggaListener.store(listener);
}

GNSS::GNSS()
{
    Reset();
}

void GNSS::Reset()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    cycleCount = 0;
    cycleConstellation = 0;
    previousEpochTime = 0;
    inSentence = false;
    sentenceLength = -1;
    hrms = 0;
    rms3d = 0;
    fixQuality = 0;
    previousFixQuality = 0;
    fixType = 2;
    satellitesUsed = 0;
    satellitesInView = 0;
    fromLocationService = false;
    correctionAge = 0;
    speed = 0;
    course = 0;
    pdop = hdop = vdop = 0;
    position = Point();
    utcTime = 0;
    utcDate = 0;
    fixDateTime = 0;
    lastSentence.Clear();
    for (GnssSatellite& s : satellites)
        s = GnssSatellite();
}

std::shared_ptr<SharedComPort> GNSS::GetReaderPort() const
{
    std::lock_guard<std::mutex> guard(m_portLock);
    return m_readerPort;
}

void GNSS::SetReaderPort(std::shared_ptr<SharedComPort> port)
{
    std::lock_guard<std::mutex> guard(m_portLock);
    m_readerPort = std::move(port);
}

void GNSS::ReleaseReaderPort(const SharedComPort* port)
{
    std::lock_guard<std::mutex> guard(m_portLock);
    if (m_readerPort.get() == port)
        m_readerPort.reset();
}

int GNSS::GetReaderHandle() const
{
    std::lock_guard<std::mutex> guard(m_portLock);
    return m_readerPort ? m_readerPort->handle : -1;
}

bool GNSS::PreProcessReadNMEA(const char* text, int interval, bool log)
{
    CallTrace trace("GNSS::PreProcessReadNMEA");
    if (!text)
        return true;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        bool endOfLine = c == '\r' || c == '\n';
        if (!endOfLine && (uint8_t(c) < 32 || uint8_t(c) > 95))
            continue;
        if (!inSentence) {
            if (c == '$') {
                sentenceBuffer[0] = '$';
                sentenceLength = 0;
                inSentence = true;
            }
            continue;
        }
        if (endOfLine) {
            sentenceBuffer[sentenceLength + 1] = 0;
            inSentence = false;
            sentenceLength = -1;
            if (!ReadNMEA(sentenceBuffer, interval, log))
                return false;
            continue;
        }
        if (sentenceLength >= MaxSentence) {
            inSentence = false;
            sentenceLength = -1;
            continue;
        }
        sentenceBuffer[++sentenceLength] = c;
    }
    return true;
}

bool GNSS::ReadNMEA(const char* sentence, int interval, bool log)
{
    CallTrace trace("GNSS::ReadNMEA");
    if (!sentence)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (log)
        LogMessage(LogNmea, "NMEA", sentence);
    lastSentence.Set(sentence);

    const char* fields[MaxFields];
    int fieldCount = 0;
    const char* star = nullptr;
    {
        CallTrace split("GNSS::PrepareNmea");
        if (sentence[0] != '$')
            return false;
        star = std::strchr(sentence + 1, '*');
        if (!star || !ChecksumMatches(sentence, star))
            return false;
        // The first comma ends the type; each comma starts the next field.
        for (const char* p = sentence + 1; p < star && fieldCount < MaxFields; ++p)
            if (*p == ',')
                fields[fieldCount++] = p + 1;
        for (int i = fieldCount; i < MaxFields; ++i)
            fields[i] = star;
    }
    if (star - sentence < 6)
        return true; // too short to name a type
    const char* type = sentence + 3;
    auto is = [type](const char* name) { return std::strncmp(type, name, 3) == 0; };
    auto letter = [](const char* f) { return *f; };

    if (is("GGA")) {
        utcTime = FieldReal(fields[0]);
        fixQuality = FieldInt(fields[5]);
        satellitesUsed = FieldInt(fields[6]);
        hdop = FieldReal(fields[7]);
        double h = FieldReal(fields[8]) + FieldReal(fields[10]) - GetCore().GetAntennaHeight();
        if (fixQuality != 0) {
            SetPosition(FieldReal(fields[1]), letter(fields[2]), FieldReal(fields[3]), letter(fields[4]), h);
            lastGga.Set(sentence);
            while (lastGga.GetLength() > 0) {
                const char last = lastGga.GetText()[lastGga.GetLength() - 1];
                if (last != '\n' && last != '\r')
                    break;
                lastGga.RemoveLastChar();
            }
            if (GgaListener* l = ggaListener.load())
                l->OnGga(lastGga, interval);
        }
        correctionAge = FieldReal(fields[12]);
    } else if (is("RMC")) {
        utcTime = FieldReal(fields[0]);
        speed = FieldReal(fields[6]) * 0.5144;
        if (speed > 0)
            course = FieldReal(fields[7]);
        utcDate = FieldInt(fields[8]);
        if (letter(fields[1]) == 'A')
            SetPosition(FieldReal(fields[2]), letter(fields[3]), FieldReal(fields[4]), letter(fields[5]), 0);
    } else if (is("GLL")) {
        utcTime = FieldReal(fields[4]);
        if (letter(fields[5]) == 'A')
            SetPosition(FieldReal(fields[0]), letter(fields[1]), FieldReal(fields[2]), letter(fields[3]), 0);
    } else if (is("GSA")) {
        fixType = FieldInt(fields[1]);
        pdop = FieldReal(fields[14]);
        hdop = FieldReal(fields[15]);
        vdop = FieldReal(fields[16]);
        if (pdop == 0 && hdop != 0 && vdop != 0)
            pdop = std::sqrt(hdop * hdop + vdop * vdop);
        if (pdop > 50 || pdop < 0)
            pdop = 0;
    } else if (is("GSV")) {
        ReadGsv(sentence, fields, fieldCount);
    } else if (is("ZEV")) {
        double la = FieldReal(fields[5]);
        double lo = FieldReal(fields[6]);
        double al = FieldReal(fields[7]);
        hrms = std::sqrt(la * la + lo * lo);
        rms3d = std::sqrt(la * la + lo * lo + al * al);
    }
    UpdateEpoch();
    return true;
}

void GNSS::ReadGsv(const char* sentence, const char* const* fields, int)
{
    int message = FieldInt(fields[1]);
    if ((std::strncmp(sentence, "$GP", 3) == 0 && message == 1) || cycleCount >= MaxSatellites) {
        if (!(satellitesInView != 0 && cycleConstellation == ConstellationGps))
            satellitesInView = cycleCount;
        cycleCount = 0;
    }
    cycleConstellation = ConstellationOfTalker(sentence[2]);
    for (int k = 0; k < 4 && cycleCount < MaxSatellites; ++k) {
        const char* const* g = fields + 3 + 4 * k;
        int prn = FieldInt(g[0]);
        if (prn <= 0)
            continue;
        int code = cycleConstellation;
        if (((code == ConstellationGps || code == ConstellationGlonass) && prn >= 33 && prn <= 64)
            || (code == ConstellationGalileo && prn >= 37 && prn <= 64))
            code = ConstellationSbas;
        GnssSatellite& s = satellites[cycleCount];
        s.prn = prn;
        s.constellation = code;
        s.elevation = Clamp(FieldInt(g[1]), 0, 90);
        s.azimuth = Clamp(FieldInt(g[2]), 0, 360);
        s.snr = Clamp(FieldInt(g[3]), 0, 99);
        ++cycleCount;
        satellitesInView = std::max(satellitesInView, cycleCount);
    }
}

void GNSS::UpdateEpoch()
{
    if (utcTime == previousEpochTime)
        return;
    int day = utcDate / 10000;
    int month = (utcDate / 100) % 100;
    int year = utcDate % 100;
    double t = std::fmod(std::max(utcTime, 0.0), 1000000.0);
    int hour = int(t / 10000);
    int minute = int(t / 100) % 100;
    double seconds = t - hour * 10000 - minute * 100;
    fixDateTime = MakeTime(year, month, day, hour, minute, seconds);
    previousEpochTime = utcTime;
}

void GNSS::SetPosition(double latitude, char ns, double longitude, char ew, double height)
{
    double lat = NmeaDegrees(latitude);
    double lon = NmeaDegrees(longitude);
    // Noise must not become a position: nothing past the poles or the date line.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180
        || !std::isfinite(height))
        return;
    position.y = ns == 'N' ? lat : -lat;
    position.x = ew == 'E' ? lon : -lon;
    if (height != 0)
        position.z = height;
}

uint32_t GNSS::GetFixColor(double maxHrms, double maxPdop, int requiredQuality) const
{
    const uint32_t red = 0xFFA00000, green = 0xFF009000, teal = 0xFF0080A0, blue = 0xFF0040C0,
                   purple = 0xFF8000B0;
    if (pdop != 0 && pdop > maxPdop)
        return red;
    if (hrms != 0 && hrms > maxHrms)
        return red;
    if (requiredQuality == 5) {
        if (fixQuality < 4)
            return red;
    } else if (requiredQuality == 4) {
        // "Fixed RTK only": a float solution does not pass.
        if (fixQuality != 4)
            return red;
    } else {
        if (fixQuality < requiredQuality)
            return red;
        if (fixQuality == 1)
            return green;
        if (fixQuality == 2)
            return teal;
    }
    if (fixQuality == 5)
        return blue;
    if (fixQuality == 4)
        return purple;
    return fixQuality < 12 ? green : blue;
}

void GNSS::FillFix(GnssFix& fix) const
{
    fix.hrms = hrms;
    fix.vrms = rms3d;
    fix.pdop = pdop;
    fix.speed = speed;
    fix.height = position.z;
    fix.satellitesUsed = satellitesUsed;
    fix.course = course;
    fix.gnssTime = fixDateTime;
    fix.quality = fixQuality;
}

void NewPos(GnssStat& stat, GNSS* gnss)
{
    if (!gnss)
        return;
    GnssFix fix;
    {
        std::lock_guard<std::recursive_mutex> guard(gnss->lock);
        gnss->FillFix(fix);
    }
    stat.NewPos(fix);
}
