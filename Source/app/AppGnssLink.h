#pragma once

#include "gnss/GnssInput.h"
#include "layers/LayerRecording.h"

class App;

// How the receiver's input threads reach the App, and the starter the
// layers use when a measurement finds no position. Made with the App; it
// installs itself as the layers' starter while it lives.
class AppGnssLink final : public GnssInputHost, public LocationSourceStarter {
public:
    explicit AppGnssLink(App& owner);
    ~AppGnssLink();
    AppGnssLink(const AppGnssLink&) = delete;
    AppGnssLink& operator=(const AppGnssLink&) = delete;

    // Input threads: timer 103 in 10 ms, armed on the window's thread.
    void ArmPositionTimer() override;
    void RefreshWindow() override;

    bool IsRunning() override;
    // Begins a new connection of the receiver state and starts its input
    // thread; the state is left disconnected when the thread cannot start.
    bool Start(LocationSourceKind kind, int port) override;

    // Connects the source the settings name (1 receiver port or, on port
    // 16, the NMEA log replay; 2 the location service), or disconnects
    // while connected. False when nothing was started.
    bool Toggle(int source);

private:
    App& app;
};
