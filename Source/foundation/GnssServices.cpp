#include "foundation/GnssServices.h"

#include "foundation/SystemServices.h"

namespace {

int32_t LinkRate(int32_t rate)
{
    switch (rate) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600:
    case 115200: case 230400: case 460800: case 921600:
        return rate;
    default:
        return 9600;
    }
}

} // namespace

UartGnssHelper& UartGnssHelper::Get()
{
    static UartGnssHelper helper;
    return helper;
}

void UartGnssHelper::Close()
{
    if (handle >= 0)
        CloseComPort(handle);
    handle = -1;
}

void UartGnssHelper::SetBaudRate(int32_t read, int32_t write)
{
    readRate = LinkRate(read);
    writeRate = LinkRate(write);
    Close();
}
