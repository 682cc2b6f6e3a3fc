#pragma once

// A surface without a window with one page of inputs, for driving the
// list and picker editors through taps as a user would.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "gfx/FontTestUtil.h"
#include "settings/SettingsData.h"
#include "ui/controls/UiState.h"
#include "ui/input/InputManager.h"
#include "ui/surface/Surface.h"

class CountingInput : public Input {
public:
    bool Change() override { return ++changes, true; }
    bool Cancel() override { return ++cancels, true; }
    int changes = 0;
    int cancels = 0;
};

inline void SetSetting(Property& setting, int v)
{
    std::lock_guard<std::recursive_mutex> lock(SettingsData::GetLock());
    setting.SetInt(v);
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        WindowVisible() = 1;
        ReleaseBusyFlag();
        FocusControl() = nullptr;
        SetSetting(SettingsData::Get().map.DarkStyle, 0);
        ASSERT_TRUE(surface.Resize(900, 700, nullptr, 0.2));
        page = surface.AddPanel(new Panel, 0, "Page", 100, true, false, false);
        surface.Layout();
    }
    void TearDown() override
    {
        SetSetting(SettingsData::Get().map.DarkStyle, 0);
        FocusControl() = nullptr;
    }

    InputManager& manager() { return *surface.inputManager; }

    CountingInput* AddInput(Property& p, bool translateItems = false)
    {
        CountingInput* input = new CountingInput;
        page->AddInput(input, 0, 1, &p, translateItems, false);
        surface.Layout();
        return input;
    }

    bool Open(CountingInput* input)
    {
        bool opened = input->Click(5, 5);
        if (opened)
            surface.Draw(nullptr);
        return opened;
    }

    bool EditorOpen() { return manager().openPanel && manager().openPanel->parent == &surface; }

    // Press and release at the control's centre, through the surface.
    void Tap(Control* c, int atX = -1)
    {
        ASSERT_NE(c, nullptr);
        int x = atX >= 0 ? atX : c->width / 2, y = c->height / 2;
        for (Control* k = c; k->parent; k = k->parent) {
            x += k->x;
            y += k->y;
            if (Panel* p = dynamic_cast<Panel*>(k->parent))
                (p->vertical ? y : x) -= p->scrollOffset;
        }
        surface.Press(x, y);
        surface.Release(x, y);
    }

    Control* Find(const char* controlName)
    {
        return manager().openPanel ? manager().openPanel->FindByName(controlName) : nullptr;
    }

    Surface surface;
    Panel* page = nullptr;
};
