#pragma once
// A Report over a small map, saving into a temporary project folder that the
// recording core hands out.

#include "features/Field.h"
#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "layers/Map.h"
#include "reports/GreyJpeg.h"
#include "reports/PdfTools.h"
#include "reports/Report.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct CellSpec {
    const char* label;
    const char* value;
    int type = ValueString;
    bool hidden = false;
    const char* description = "";
};

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppFolder(GetDefaultAppFolder());
        dir = TestFiles::TempFolder("report", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        core.hasProject = true;
        core.projectFolder = dir;
        report.map = &map;
        map.projection.grid.projectionType = 1;
    }
    void TearDown() override
    {
        File::ClearFaults();
        std::filesystem::remove_all(dir);
    }

    static void Fill(Record& record, const std::vector<CellSpec>& cells)
    {
        record.values.Clear();
        for (const CellSpec& c : cells) {
            Property p;
            if (KindOfType(c.type) == ValueKind::Text)
                p.DefineText(c.type, c.value, c.label, c.label, c.description, nullptr);
            else
                p.DefineReal(c.type, TextToReal(c.value), c.label, c.label, c.description, nullptr);
            if (KindOfType(c.type) == ValueKind::Integer)
                p.SetInt(TextToInt(c.value));
            p.hidden = c.hidden;
            record.values.Add(p);
        }
    }

    // Saves the open document into the project; its path, "" on failure.
    std::string Save()
    {
        String path;
        return report.SavePdf(path) ? std::string(path.GetText()) : std::string();
    }

    // A grey JPEG file of w x h pixels.
    static void WriteJpeg(const std::string& path, int w, int h)
    {
        File file;
        ASSERT_TRUE(file.Open(path.c_str(), File::kWrite, 1209));
        WriteGreyJpeg(file, w, h);
        ASSERT_TRUE(file.Close());
    }

    RecordingCore core;
    Map map;
    Report report;
    std::string dir;
};
