#pragma once

#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

#include <cstdint>

class GNSS;
class MapView;

// The strip of fix readouts over the map; a press in its top-right corner
// hides it.
class GnssStatusPanel final : public Panel {
public:
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
};

// What one readout shows: three rows of an icon and a text, kind 3's second
// pair in its third row, and the mark at the right end of the third row.
struct GnssStatusRows {
    struct Row {
        int icon = 0;
        String text;
        int secondIcon = 0; // kind 3, row 3: the forward offset
        String secondText;
    };
    Row rows[3];
    int markIcon = 0; // kind 1: the geoid in use
    bool colourMark = false; // kind 2: the fix colour square
    uint32_t markColour = 0;
};

// One readout of the status strip. Kinds: 0 filler, 1 map position,
// 2 precision, 3 antenna, 4 dilutions, 5 geographic position,
// 6 localization.
class GnssStatusContent final : public Content {
public:
    GnssStatusContent(MapView* view, GNSS* gnss, int kind);
    bool Draw(Canvas* canvas) override;
    // The rows of the current state (reads the record under its lock).
    void MakeRows(GnssStatusRows& out) const;

    MapView* view;
    GNSS* gnss;
    int kind;
};

// Starts and stops the NTRIP client and shows the bytes received.
class NtripConnectButton final : public Button {
public:
    explicit NtripConnectButton(GNSS* gnss);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    // The label, icon and second text of the client's state.
    void UpdateTexts();

    GNSS* gnss;
};
