#pragma once

// The App laid out like the program's window over a map of the test's own,
// for the tool-set bar, the tool bar, the shell's buttons and the selectors.
#include "app/App.h"
#include "app/AppFixture.h"
#include "app/AppToolBar.h"
#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "support/SystemTestTools.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

class ToolFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRoot = DataRoot();
        SetDataRoot(dir.Path().c_str());
        app = std::make_unique<App>();
        commands = std::make_unique<RecordingCommands>(log);
        app->Resize(1340, 860, nullptr, 0.2);
        app->map = &map;
        ASSERT_TRUE(app->BuildMainLayout(1340));
        ASSERT_TRUE(app->LoadToolDef());
        bar = app->toolBar;
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        app.reset();
        FocusControl() = nullptr;
        ClearEditLayers();
        ReleaseBusyFlag();
        InfoShapeTool() = 12;
        RasterShapeTool() = 55;
        SetDataRoot(savedRoot);
    }

    // A vector layer of the map with the geometry type; owned by the map.
    LayerVector* AddVector(int geometry, const char* name = "L", LayerGroup* into = nullptr)
    {
        auto* layer = new LayerVector;
        layer->type = TypeVectorShp;
        layer->geomType = geometry;
        layer->Name.SetText(name);
        layer->Edit.SetInt(1);
        layer->Info.SetInt(1);
        (into ? into : static_cast<LayerGroup*>(&map))->Append(layer);
        return layer;
    }
    // The bar's item carrying the value, shown or not.
    bool Shown(int code)
    {
        Control* c = bar->FindByValue(code);
        return c && !(c->flags & ControlFlag::Hidden);
    }
    std::string Lines()
    {
        std::string all;
        for (const std::string& line : log.lines)
            all += line + "\n";
        return all;
    }

    TestSupport::TempDir dir;
    String savedRoot;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    Map map;
    std::unique_ptr<App> app;
    App::ToolBarPanel* bar = nullptr;
};

// The system's python: a version manager's shim costs seconds per call.
inline std::string Python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Standard output of a shell command.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}
