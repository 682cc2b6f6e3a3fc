#include "foundation/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int g_dateOrder = 0;
char g_dateSeparator = '/';

} // namespace

int DateOrder() { return g_dateOrder; }
void SetDateOrder(int order) { g_dateOrder = order; }
char DateSeparator() { return g_dateSeparator; }
void SetDateSeparator(char separator) { g_dateSeparator = separator; }

namespace {

// Days before each month of a common year.
constexpr int kDaysBefore[13] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 };

constexpr int64_t kSecondsPerDay = 86400;

// Keeps the arithmetic far from overflow for absurd inputs; real dates lie
// well inside.
constexpr int64_t kYearLimit = 10000000;
constexpr double kTimeLimit = 3.0e17;

LocalClockSource g_clockSource = nullptr;

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

Platform::LocalClockTime ReadClock()
{
    return g_clockSource ? g_clockSource() : Platform::ReadLocalClock();
}

double ClockToTime(const Platform::LocalClockTime& c)
{
    return MakeTime(c.year, c.month, c.day, c.hour, c.minute, c.second + c.millisecond / 1000.0);
}

} // namespace

void SetLocalClockSource(LocalClockSource source)
{
    g_clockSource = source;
}

double MakeTime(int year, int month, int day, int hour, int minute, double seconds)
{
    int64_t y = year;
    if (y < 50)
        y += 2000;
    else if (y < 100)
        y += 1900;
    y = Clamp(y, -kYearLimit, kYearLimit);
    int64_t m = Clamp(month, 1, 12);
    int64_t d = Clamp(day, 1, 31);
    int64_t h = hour > 23 ? 23 : hour;
    int64_t mi = minute > 59 ? 59 : minute;
    if (seconds >= 60.0)
        seconds = 0.0;
    // Truncating divisions, as in the day-count definition.
    int64_t days = 365 * y + kDaysBefore[m - 1] + y / 4 - y / 100 + y / 400 + d;
    if (m <= 2 && IsLeap(y))
        days -= 1;
    int64_t minutes = ((days - 2) * 24 + h) * 60 + mi;
    return static_cast<double>(minutes) * 60.0 + seconds;
}

void MakeTime(double& out, int year, int month, int day, int hour, int minute, double seconds)
{
    out = MakeTime(year, month, day, hour, minute, seconds);
}

void SplitTime(double t, int& year, int& month, int& day, int& hour, int& minute, double& seconds)
{
    if (!std::isfinite(t))
        t = 0.0;
    if (t > kTimeLimit)
        t = kTimeLimit;
    else if (t < -kTimeLimit)
        t = -kTimeLimit;
    double wholeDays = std::floor(t / kSecondsPerDay);
    int64_t d = static_cast<int64_t>(wholeDays) + 2;
    int64_t y = static_cast<int64_t>(static_cast<double>(d) / 365.2425);
    int64_t r = d - 365 * y - y / 4 + y / 100 - y / 400 + (IsLeap(y) ? 1 : 0);
    // The estimate of the year can miss by one; walk to the right one.
    while (r > (IsLeap(y) ? 366 : 365)) {
        r -= IsLeap(y) ? 366 : 365;
        ++y;
    }
    while (r < 1) {
        --y;
        r += IsLeap(y) ? 366 : 365;
    }
    bool leap = IsLeap(y);
    int m = 1;
    while (m < 12 && r > kDaysBefore[m] + (leap && m >= 2 ? 1 : 0))
        ++m;
    int64_t dayOfMonth = r - kDaysBefore[m - 1] - (leap && m > 2 ? 1 : 0);

    double secondsOfDay = t - wholeDays * kSecondsPerDay;
    if (secondsOfDay < 0)
        secondsOfDay = 0;
    int64_t minutesOfDay = static_cast<int64_t>(secondsOfDay / 60.0);
    if (minutesOfDay > 1439)
        minutesOfDay = 1439;
    year = static_cast<int>(y);
    month = m;
    day = static_cast<int>(dayOfMonth);
    hour = static_cast<int>(minutesOfDay / 60);
    minute = static_cast<int>(minutesOfDay % 60);
    seconds = secondsOfDay - static_cast<double>(minutesOfDay) * 60.0;
}

double GetNowTime()
{
    return ClockToTime(ReadClock());
}

namespace {

// Writes the formatted time into buf (at least 96 bytes); false for an
// unknown layout or order.
bool FormatInto(char* buf, size_t size, double t, int layout, int order, char sep)
{
    if (layout < 1 || layout > 5 || order < 0 || order > 2)
        return false;
    int y, mo, d, h, mi;
    double s;
    SplitTime(t, y, mo, d, h, mi, s);
    // The first, second and third date field in the chosen order.
    int a, b, c;
    if (order == 0) {
        a = y;
        b = mo;
        c = d;
    } else if (order == 1) {
        a = mo;
        b = d;
        c = y;
    } else {
        a = d;
        b = mo;
        c = y;
    }
    bool yearFirst = order == 0;
    int whole = static_cast<int>(s);
    switch (layout) {
    case 1: {
        int yy = y % 100;
        if (yy < 0)
            yy = -yy;
        if (order == 0)
            a = yy;
        else
            c = yy;
        std::snprintf(buf, size, "%02d%c%02d%c%02d", a, sep, b, sep, c);
        break;
    }
    case 2:
        std::snprintf(buf, size, yearFirst ? "%d%c%02d%c%02d" : "%02d%c%02d%c%d", a, sep, b, sep, c);
        break;
    case 3:
        std::snprintf(buf, size, yearFirst ? "%d%c%02d%c%02d %02d:%02d:%02d" : "%02d%c%02d%c%d %02d:%02d:%02d", a,
            sep, b, sep, c, h, mi, whole);
        break;
    case 4:
        std::snprintf(buf, size, yearFirst ? "%d%c%02d%c%02d %02d:%02d:%06.3f" : "%02d%c%02d%c%d %02d:%02d:%06.3f",
            a, sep, b, sep, c, h, mi, s);
        break;
    default:
        std::snprintf(buf, size, yearFirst ? "%d%02d%02d %02d%02d%06.3f" : "%02d%02d%d %02d%02d%06.3f", a, b, c, h,
            mi, s);
        break;
    }
    return true;
}

} // namespace

const char* GetNowText()
{
    thread_local char buf[96] = "";
    FormatInto(buf, sizeof(buf), GetNowTime(), 4, g_dateOrder, g_dateSeparator);
    return buf;
}

bool FormatDateTime(double t, String& out, int layout, int order, char separator)
{
    char buf[96];
    if (!FormatInto(buf, sizeof(buf), t, layout, order, separator))
        return false;
    out.Set(buf);
    return true;
}

bool String::SetDateTime(double t, int layout, int order, char separator)
{
    if (t == NoTime) {
        Set("");
        return true;
    }
    return FormatDateTime(t, *this, layout, order, separator);
}

bool String::SetDateTimeMask(int layout)
{
    if (layout >= 6)
        return false;
    const char s = g_dateSeparator;
    char buf[64];
    if (layout == 1) {
        std::snprintf(buf, sizeof(buf), "##%c##%c##", s, s);
    } else if (layout == 5) {
        std::snprintf(buf, sizeof(buf), "######## ######.###");
    } else {
        if (g_dateOrder == 0)
            std::snprintf(buf, sizeof(buf), "####%c##%c##", s, s);
        else
            std::snprintf(buf, sizeof(buf), "##%c##%c####", s, s);
        if (layout == 3 || layout == 4)
            std::strcat(buf, " ##:##:##");
        if (layout == 4)
            std::strcat(buf, ".###");
    }
    Set(buf);
    return true;
}

namespace {

// A small scanner with the rules of the classic formatted-input patterns the
// date texts were designed for: an unsigned field skips white space and
// reads an optional sign and digits; a skipped character is any one byte.
struct Scanner {
    const char* p;

    static bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // Reads an integer of at most width bytes (sign included; 0 means no
    // limit) after white space. The value saturates instead of wrapping.
    bool Unsigned(int& out, int width = 0)
    {
        while (IsSpace(*p))
            ++p;
        const char* q = p;
        int left = width > 0 ? width : 1 << 30;
        bool negative = false;
        if (left > 0 && (*q == '+' || *q == '-')) {
            negative = *q == '-';
            ++q;
            --left;
        }
        if (left <= 0 || *q < '0' || *q > '9')
            return false;
        int64_t v = 0;
        while (left > 0 && *q >= '0' && *q <= '9') {
            if (v < 1000000000000LL)
                v = v * 10 + (*q - '0');
            ++q;
            --left;
        }
        if (negative)
            v = -v;
        out = static_cast<int>(Clamp(v, -2147483647LL, 2147483647LL));
        p = q;
        return true;
    }

    bool SkipOne()
    {
        if (*p == '\0')
            return false;
        ++p;
        return true;
    }

    // Reads a real: sign, digits, fraction, exponent; at least one digit.
    bool Real(double& out)
    {
        while (IsSpace(*p))
            ++p;
        const char* q = p;
        bool negative = false;
        if (*q == '+' || *q == '-')
            negative = *q++ == '-';
        double v = 0;
        int digits = 0;
        while (*q >= '0' && *q <= '9') {
            v = v * 10 + (*q++ - '0');
            ++digits;
        }
        if (*q == '.') {
            ++q;
            double scale = 0.1;
            while (*q >= '0' && *q <= '9') {
                v += (*q++ - '0') * scale;
                scale *= 0.1;
                ++digits;
            }
        }
        if (digits == 0)
            return false;
        if (*q == 'e' || *q == 'E') {
            const char* e = q + 1;
            bool negExp = false;
            if (*e == '+' || *e == '-')
                negExp = *e++ == '-';
            if (*e >= '0' && *e <= '9') {
                int n = 0;
                while (*e >= '0' && *e <= '9') {
                    if (n < 10000)
                        n = n * 10 + (*e - '0');
                    ++e;
                }
                v *= std::pow(10.0, negExp ? -n : n);
                q = e;
            }
        }
        out = negative ? -v : v;
        p = q;
        return true;
    }
};

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Six or eight digits, with spaces around them.
bool IsCompactDate(const char* text)
{
    while (Scanner::IsSpace(*text))
        ++text;
    int digits = 0;
    while (*text >= '0' && *text <= '9') {
        ++digits;
        ++text;
    }
    while (Scanner::IsSpace(*text))
        ++text;
    return *text == '\0' && (digits == 6 || digits == 8);
}

// The parts from firstGiven on (0 the year, 3 the hour) in their ranges:
// MakeTime would move a day past its month's end or an hour of 24 into
// another date, which no text that means a date asks for.
bool InCalendar(int year, int month, int day, int hour, int minute, double seconds, int firstGiven)
{
    if (firstGiven == 0) {
        if (year < 0 || month < 1 || month > 12 || day < 1)
            return false;
        const int64_t y = year < 50 ? year + 2000 : year < 100 ? year + 1900 : year;
        const int length = kDaysBefore[month] - kDaysBefore[month - 1] + (month == 2 && IsLeap(y) ? 1 : 0);
        if (day > length)
            return false;
    }
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && seconds >= 0 && seconds < 60;
}

// Reads text (not empty) as ParseDateTime does; the return tells whether
// the text was wholly read and every part given lies in its calendar range.
bool ReadDateTime(double& out, const char* text, int order)
{
    int num[5] = { 0, 0, 0, 0, 0 };
    double sec = 0;
    int n = 0;
    Scanner sc { text };
    // Parts are parted by one mark each; a letter is no mark, but for the
    // T between a date and its time.
    bool marks = true;
    while (n < 5 && sc.Unsigned(num[n])) {
        ++n;
        marks = marks && (!IsAsciiLetter(*sc.p) || (n == 3 && *sc.p == 'T'));
        if (!sc.SkipOne())
            break;
    }
    if (n == 5 && sc.Real(sec))
        n = 6;
    while (Scanner::IsSpace(*sc.p))
        ++sc.p;
    bool whole = n > 0 && marks && *sc.p == '\0';
    // One part alone is the compact form: its digits and nothing else.
    if (n == 1)
        whole = whole && IsCompactDate(text);
    // The parts the text gives, each in its range (the current date fills in
    // for a time alone).
    int firstGiven = 0;
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0;
    double seconds = 0;
    bool hasColon = std::strchr(text, ':') != nullptr;
    bool hasSeparator = g_dateSeparator != '\0' && std::strchr(text, g_dateSeparator) != nullptr;

    auto takeDate = [&]() {
        if (order == 0) {
            year = num[0];
            month = num[1];
            day = num[2];
        } else if (order == 1) {
            month = num[0];
            day = num[1];
            year = num[2];
        } else if (order == 2) {
            day = num[0];
            month = num[1];
            year = num[2];
        }
    };

    if (n == 1) {
        Scanner compact { text };
        int width = std::strlen(text) > 6 ? 4 : 2;
        if (compact.Unsigned(year, width) && compact.Unsigned(month, 2))
            compact.Unsigned(day, 2);
    } else if (n == 2) {
        Platform::LocalClockTime now = ReadClock();
        year = now.year;
        month = now.month;
        day = now.day;
        hour = now.hour;
        minute = now.minute;
        seconds = now.second + now.millisecond / 1000.0;
        if (hasColon) {
            firstGiven = 3;
            hour = num[0];
            minute = num[1];
        } else if (order == 2) {
            day = num[0];
            month = num[1];
        } else {
            month = num[0];
            day = num[1];
        }
    } else if (n == 3 && hasSeparator) {
        takeDate();
    } else if (n == 3 && hasColon) {
        Platform::LocalClockTime now = ReadClock();
        year = now.year;
        month = now.month;
        day = now.day;
        firstGiven = 3;
        hour = num[0];
        minute = num[1];
        seconds = num[2];
    } else {
        if (n >= 3)
            takeDate();
        if (n >= 4)
            hour = num[3];
        if (n >= 5)
            minute = num[4];
        if (n >= 6)
            seconds = sec;
    }
    out = MakeTime(year, month, day, hour, minute, seconds);
    return whole && InCalendar(year, month, day, hour, minute, seconds, firstGiven);
}

} // namespace

bool ParseDateTime(double& out, const char* text, int order)
{
    if (!text || !*text) {
        out = GetNowTime();
        return true;
    }
    ReadDateTime(out, text, order);
    return true;
}

bool ReadDateTimeText(double& out, const char* text, int order)
{
    double t = 0;
    if (!text || !*text || !ReadDateTime(t, text, order))
        return false;
    out = t;
    return true;
}
