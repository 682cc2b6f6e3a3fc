#pragma once

#include "app/App.h"
#include "ui/controls/Button.h"

// A row of the software panel: a click opens the panel its name names.
class App::SoftwareContent final : public Content {
public:
    bool Click(int x, int y) override;
    App* app = nullptr; // not owned
};

// A row of the message list: a click shows the whole message in a pop-up.
class App::MessageContent final : public Content {
public:
    bool Click(int x, int y) override;
    App* app = nullptr; // not owned
};

// The row that shows the current UTC time, read anew at every draw.
class App::UtcContent final : public Content {
public:
    bool Draw(Canvas* canvas) override;
};

// How many of the newest message-list entries the message and task panels
// consider.
inline constexpr int kListedEntries = 20;

// The text of the UTC row for a Unix time in seconds: the date in the
// configured order and separator, a blank, hours and minutes.
void FormatUtcRow(double unixSeconds, String& out);

// The title the version check logs when a newer build is published.
inline constexpr const char* kNewVersionTitle = "New Ravolin version is available.";
