#include "platform/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace Platform {

namespace {

speed_t SpeedCode(int baudRate)
{
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

} // namespace

SerialLine MakeSerialLine(int baudRate, int parity, int dataBits, int stopBits)
{
    SerialLine line;
    switch (baudRate) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600: case 115200:
        line.baudRate = baudRate;
        break;
    default:
        line.baudRate = 9600;
        break;
    }
    switch (parity) {
    case 1: line.parity = SerialParity::Odd; break;
    case 2: line.parity = SerialParity::Even; break;
    case 3: line.parity = SerialParity::Mark; break;
    case 4: line.parity = SerialParity::Space; break;
    default: line.parity = SerialParity::None; break;
    }
    line.dataBits = dataBits != 0 ? 8 : 7;
    line.stopHalves = stopBits == 1 ? 3 : (stopBits == 2 ? 4 : 2);
    return line;
}

int OpenSerialPort(const std::string& device, const SerialLine& line)
{
    if (device.empty())
        return -1;
    // Non-blocking only for the open itself, so a modem line without carrier
    // cannot hang it.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios tio;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &tio) != 0
        || ioctl(fd, TIOCEXCL) != 0) {
        close(fd);
        return -1;
    }
    // The port stays non-blocking: reads wait in poll, and a write to a
    // receiver that stopped reading must not hang its writer.
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON
        | IXOFF | IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL | (line.dataBits == 7 ? CS7 : CS8);
    switch (line.parity) {
    case SerialParity::None: break;
    case SerialParity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case SerialParity::Even: tio.c_cflag |= PARENB; break;
    case SerialParity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SerialParity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (line.parity != SerialParity::None)
        tio.c_iflag |= INPCK;
    if (line.stopHalves > 2)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 10;
    speed_t speed = SpeedCode(line.baudRate);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    // A setting the driver refuses is not reported: the port stays usable
    // with what it took.
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

void CloseSerialPort(int port)
{
    if (port < 0)
        return;
    ioctl(port, TIOCNXCL);
    close(port);
}

bool IsSerialDevice(const std::string& device)
{
    struct stat s;
    return !device.empty() && stat(device.c_str(), &s) == 0 && S_ISCHR(s.st_mode);
}

std::string SerialDeviceAlias(const std::string& device, const std::string& folder)
{
    struct stat target;
    if (device.empty() || folder.empty() || stat(device.c_str(), &target) != 0)
        return "";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat s;
        const std::string path = folder + "/" + name;
        if (stat(path.c_str(), &s) == 0 && s.st_dev == target.st_dev && s.st_ino == target.st_ino
            && (found.empty() || name < found))
            found = name;
    }
    closedir(dir);
    return found;
}

int ReadSerialPort(int port, void* buffer, int n)
{
    if (port < 0 || n <= 0)
        return -1;
    pollfd p {port, POLLIN, 0};
    int ready = poll(&p, 1, 1000);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    if (!(p.revents & POLLIN))
        return -1; // hung up or failed with nothing left to read
    ssize_t got = read(port, buffer, size_t(n));
    if (got > 0)
        return int(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1; // end of file: the other side is gone
}

int WriteSerialPort(int port, const void* bytes, int n, int timeoutMs)
{
    if (port < 0 || n < 0)
        return -1;
    const char* p = static_cast<const char*>(bytes);
    int done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    while (done < n) {
        ssize_t put = write(port, p + done, size_t(n - done));
        if (put > 0) {
            done += int(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd w {port, POLLOUT, 0};
        int ready = poll(&w, 1, int(left));
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready > 0 && (w.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(w.revents & POLLOUT))
            return -1;
    }
    return done;
}

} // namespace Platform
