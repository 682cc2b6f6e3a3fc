// A shapefile prepared for the cloud and reloaded, read back by ogrinfo.
#include "formats/vector/VectorShpDbf.h"

#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string RunOutput(const std::string& command)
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

} // namespace

TEST(ShpCloud, PreparedShapefileKeepsItsSystemFieldsThroughReloadAndOgr)
{
    RecordingCore core;
    core.cloudUser = "anna";
    const fs::path dir = fs::temp_directory_path() / ("rv_shp_cloud_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "trees.shp").string();

    VectorShpDbf layer;
    layer.geomType = GeometryPoint;
    layer.Coordinates3d.SetInt(0);
    layer.CodePage.SetInt(1252);
    layer.table.AddField("Measurement_Date", ValueString, 12, 0, 0, nullptr, false);
    ASSERT_TRUE(layer.ValidateFieldNames());
    EXPECT_STREQ(layer.table.fields[0]->Name.GetText(), "Measurement");
    for (int k = 0; k < 3; ++k) {
        Record record;
        layer.table.Populate(record);
        ASSERT_TRUE(record.geometry.FromText(k == 0 ? "point:[1,2]" : k == 1 ? "point:[3,4]" : "point:[5,6]"));
        record.values[0].SetText("2024-04-15");
        ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
    }
    layer.Source.SetText(path.c_str());
    ASSERT_TRUE(layer.PrepareForCloud());
    // The reload keeps what the project adds to the file's fields.
    layer.table.fields[4]->Alias.Set("Action");
    ASSERT_TRUE(layer.Reload());
    const int action = layer.table.FindField("RVACTION");
    ASSERT_GE(action, 0);
    EXPECT_STREQ(layer.table.fields[action]->Alias.GetText(), "Action");
    EXPECT_TRUE(layer.table.fields[action]->Hidden);
    ASSERT_EQ(layer.table.GetRecordCount(), 3);

    const std::string info = RunOutput("ogrinfo -al -q '" + path + "' 2>&1");
    // Records made before the preparation get an identifier and the action
    // only; their user and owner stay empty.
    for (const char* field : {"Measuremen", "(String) = 2024-04-15", "RVACTION (String) = U", "RVUSER (String)",
             "RVOWNER (String)", "RVID (String) = ", "RVCREATE (", "RVTERM ("})
        EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;
    // Three different identifiers.
    std::set<std::string> ids;
    for (size_t at = info.find("RVID (String) = "); at != std::string::npos;
         at = info.find("RVID (String) = ", at + 1))
        ids.insert(info.substr(at + 16, info.find('\n', at) - at - 16));
    EXPECT_EQ(ids.size(), 3u) << info;
    fs::remove_all(dir);
}
