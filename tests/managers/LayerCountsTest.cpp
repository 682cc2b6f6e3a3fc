// The list's record counts against what ogrinfo reads from real shapefiles,
// also after records were deleted and the file written again.
#include "managers/LayerManager.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/Map.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const char* const kShapes = "/usr/lib/R/site-library/spData/shapes/";

int OgrCount(const std::string& shp)
{
    const std::string out = TestFiles::RunCommand("ogrinfo -so -al '" + shp + "' 2>/dev/null");
    const size_t at = out.find("Feature Count: ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 15);
}

TEST(LayerCounts, InfoLineCountsEqualOgrinfoBeforeAndAfterDeleting)
{
    namespace fs = std::filesystem;
    const std::string folder = TestFiles::TempFolder("managers", "counts");
    for (const char* name : {"columbus", "baltim", "NY8_utm18"}) {
        for (const char* ext : {".shp", ".shx", ".dbf"})
            fs::copy_file(std::string(kShapes) + name + ext, folder + name + ext, fs::copy_options::overwrite_existing);
        const std::string shp = folder + name + ".shp";
        Map map;
        auto* layer = new VectorShpDbf;
        map.Append(layer);
        layer->Source.SetText(shp.c_str());
        ASSERT_TRUE(layer->Load(nullptr)) << name;
        const int before = OgrCount(shp);
        ASSERT_GT(before, 0) << name;
        layer->table.shownCount = -1;
        EXPECT_EQ(LiveRecordCount(layer), before) << name;
        LayerManager manager(&map, nullptr);
        LayerManager::LayerContent row(manager, layer);
        const std::string line = row.InfoLine(nullptr).GetText();
        EXPECT_NE(line.find(" - " + std::string(GroupDigits(before).GetText()) + " record(s)"), std::string::npos)
            << line;

        ASSERT_TRUE(layer->table.DeleteRecord(0, WriteUser));
        ASSERT_TRUE(layer->table.DeleteRecord(2, WriteUser));
        ASSERT_TRUE(layer->Save(nullptr)) << name;
        EXPECT_EQ(OgrCount(shp), before - 2) << name;
        EXPECT_EQ(LiveRecordCount(layer), before - 2) << name;
    }
    fs::remove_all(folder);
}

} // namespace
