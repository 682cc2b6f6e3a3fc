#pragma once

// A map view inside a host control that owns the screen canvas, with a
// recording application and a fixed clock.
#include "foundation/AppGlobals.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "ui/controls/Control.h"

#include <gtest/gtest.h>

#include <cmath>

struct ScreenHost final : Control {
    Canvas screen;
    Canvas* GetCanvas(Canvas* given) override { return given ? given : &screen; }
};

// A layer whose snapping answers a vertex hit at one map point.
struct SnapLayer final : Layer {
    Point vertex;
    int Snap(SnapEngine* e) override
    {
        double dx = e->cursor.x - vertex.x, dy = e->cursor.y - vertex.y;
        if (dx * dx + dy * dy <= e->tolerance && (e->modes & SnapVertex)) {
            e->hitKind = SnapVertex;
            e->snapped = vertex;
        }
        return e->hitKind;
    }
};

struct MapViewFixture : ::testing::Test {
    RecordingCore core;
    Map map;
    GnssMotion gnss;
    ScreenHost host;
    MapView view { &map, &gnss };
    int now = 100000;
    static constexpr int W = 400;
    static constexpr int H = 300;

    void SetUp() override
    {
        map.projection.grid.projectionType = ProjNone;
        host.screen.SetSize(W, H);
        host.screen.SetUiMetrics(0.2);
        host.screen.SetTheme(0);
        if (AppFolder().GetLength() == 0)
            SetAppFolder(GetDefaultAppFolder()); // the shipped fonts lie beside the test
        host.screen.SetFont(kDefaultFontFamily);
        host.screen.FillRect(0, 0, W, H, 0xFFFFFFFF);
        view.parent = &host;
        view.SetClock([this] { return now; });
        view.SetViewSize(W, H);
        // 1:1000 at 0.2 mm pixels: 5 px per metre.
        view.SetView(1000, 2000, 1000, false);
        view.Render(false);
        view.SetRenderPending(false);
    }
    void TearDown() override
    {
        ClearEditLayers();
        view.parent = nullptr;
        SettingsData::Get().ui.Voices.SetInt(0);
    }

    Point MapAt(double x, double y)
    {
        Point p;
        view.Transform().ScreenToMap(x, y, p.x, p.y);
        return p;
    }
    uint32_t Pixel(int x, int y) { return host.screen.RowPixels(y)[x]; }
    // Pixels of the screen within the box that are not white.
    int Marked(int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = std::max(0, y0); y <= std::min(H - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(W - 1, x1); ++x)
                n += (Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
    void ClearScreen() { host.screen.FillRect(0, 0, W, H, 0xFFFFFFFF); }
};
