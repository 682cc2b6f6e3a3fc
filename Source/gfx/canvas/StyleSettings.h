#pragma once

// The user's style choices that the drawing follows: the colour theme
// (0..5), the control box style (0..5) and the font family index (0..9).
// The application reads them with ReadStyleSettings and hands them to
// Canvas::ApplyStyle at start and whenever the user changes them.
struct StyleSettings {
    int colorStyle = 0;
    int frameStyle = 0;
    int fontStyle = 5;
};

// The style settings as the settings store holds them now.
StyleSettings ReadStyleSettings();
