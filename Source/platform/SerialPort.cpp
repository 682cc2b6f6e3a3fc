#include "platform/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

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

bool WriteSerialPort(int port, const void* bytes, int n)
{
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        ssize_t put = write(port, p, size_t(n));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += put;
        n -= int(put);
    }
    return true;
}

} // namespace Platform
