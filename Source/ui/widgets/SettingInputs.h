#pragma once

#include "ui/controls/Input.h"

// Inputs that only differ from a plain Input in what a change does.

// The language setting: loads "Lang/<name>.lang" and saves the settings.
class LangInput : public Input {
public:
    bool Change() override;
};

// Replaces the typed password by its salted digest, the form the peer
// services compare.
class PasswordInput : public Input {
public:
    bool Change() override;
    // The digest of text with the salt (32 upper-case hex characters).
    static String Digest(const char* text);
};

// "PixelSize": rescales the whole interface once the slider is let go.
class PixelSizeInput : public Input {
public:
    bool Change() override;
    bool Release(int x, int y) override;

private:
    bool Apply();
};

// Any value that changes the map's look: optionally saves the project, then
// schedules a map redraw.
class MapRenderInput : public Input {
public:
    bool Change() override;

    uint8_t saveProject = 0;
    uint8_t nullAsZero = 0;
};

// "Use the current projection": hides the projection chooser after it.
class CurrentProjectionInput : public Input {
public:
    bool Change() override;
};

// The export file type: shows the text options for text tables and the
// projection choice for files with coordinates.
class ExportFormatInput : public Input {
public:
    bool Change() override;
};
