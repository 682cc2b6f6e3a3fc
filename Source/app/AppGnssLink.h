#pragma once

#include "foundation/Core.h"
#include "gnss/GnssInput.h"

class App;

// How the receiver's input threads reach the App, and what starts them when
// a measurement finds no position (the App's CoreHost answers through it).
class AppGnssLink final {
public:
    explicit AppGnssLink(App& owner);
    ~AppGnssLink();
    AppGnssLink(const AppGnssLink&) = delete;
    AppGnssLink& operator=(const AppGnssLink&) = delete;

    bool IsRunning();
    // Begins a new connection of the receiver state and starts its input
    // thread; the state is left disconnected when the thread cannot start.
    bool Start(LocationSourceKind kind, int port);

    // Connects the source the settings name (1 receiver port or, on port
    // 16, the NMEA log replay; 2 the location service), or disconnects
    // while connected. False when nothing was started.
    bool Toggle(int source);

private:
    App& app;
};
