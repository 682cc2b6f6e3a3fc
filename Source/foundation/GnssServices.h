#pragma once

#include "foundation/String.h"

#include <cstdint>

// What the GNSS subsystem shares with the layers below it: the serial
// receiver link that the settings file adjusts.

// The one serial receiver link. The desktop never opens it on its own; the
// settings file only retunes it and closes a device that is open.
class UartGnssHelper {
public:
    static UartGnssHelper& Get();

    // Closes the open device; the handle becomes -1.
    void Close();
    // Keeps both rates for the next opening (a rate the link cannot run at
    // becomes 9600) and closes the open device.
    void SetBaudRate(int32_t readRate, int32_t writeRate);

    int32_t handle = -1; // -1 while no device is open
    String portName {"/dev/ttyMT1"};
    int32_t readRate = 9600;
    int32_t writeRate = 9600;
};
