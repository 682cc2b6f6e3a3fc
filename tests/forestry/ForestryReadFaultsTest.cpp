// Each forestry reader says what failed and where: the path and the last
// record read whole, on files the python writers made and then damaged.
#include "forestry/BasalFile.h"
#include "forestry/FactRec.h"
#include "forestry/Lumber.h"
#include "forestry/TreeVol.h"

#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kDir = RAVOLIN_SOURCE_DIR "/tests/forestry/";

// Reads path; false when it did not read whole. count: the records read.
using Reader = std::function<bool(const char* path, size_t& count)>;

template <typename Rec, bool (*Read)(const char*, const char*, std::vector<Rec>&)>
Reader ReaderOf()
{
    return [](const char* path, size_t& count) {
        std::vector<Rec> out;
        const bool read = Read(path, "P", out);
        count = out.size();
        return read;
    };
}

struct Case {
    const char* name;
    std::string write; // the python writer, the path appended
    Reader read;
};

void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ForestryReadFaults, DamagedFilesNameThePathAndThePlace)
{
    const std::string dir = TestFiles::TempFolder("forestry", "ReadFaults");
    const Case cases[] = {
        {"tree volumes", "python3 " + kDir + "tree_volume.py write ", ReaderOf<TreeVol, ReadTreeVolFile>()},
        {"lumber", "python3 " + kDir + "lumber.py write ", ReaderOf<LumberRec, ReadLumberRecFile>()},
        {"facts", "python3 " + kDir + "fact_records.py write ", ReaderOf<FactRec, ReadFactRecFile>()},
        {"basal", "python3 " + kDir + "basal_file.py example ", ReaderOf<BasalMeasure, ReadBasalFile>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "P";
        std::filesystem::remove(path);
        TestFiles::RunCommand(c.write + path + (std::string(c.name) == "basal" ? " a.jpg" : ""));
        const std::string whole = TestFiles::ReadAll(path);
        size_t records = 0;
        ASSERT_TRUE(c.read(path.c_str(), records));
        ASSERT_GE(records, 1u);

        // The last record cut short: the ones before it are named.
        Put(path, whole.substr(0, whole.size() - 1));
        size_t kept = 0;
        EXPECT_FALSE(c.read(path.c_str(), kept));
        EXPECT_EQ(kept, records - 1);
        const std::string place
            = records == 1 ? ", at its start!" : ", after record " + std::to_string(records - 1) + "!";
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is damaged!"),
            "Please check the content of the file " + path + place));

        // Another magic word: damaged at its start.
        Put(path, "X" + whole.substr(1));
        EXPECT_FALSE(c.read(path.c_str(), kept));
        EXPECT_EQ(NewestLog().second, "Please check the content of the file " + path + ", at its start!");

        Put(path, "");
        EXPECT_FALSE(c.read(path.c_str(), kept));
        EXPECT_EQ(NewestLog().second, "Please check the content of the file " + path + ", empty!");

        // No file is a parcel not recorded yet: nothing to say.
        std::filesystem::remove(path);
        const int before = LogCount();
        EXPECT_FALSE(c.read(path.c_str(), kept));
        EXPECT_EQ(LogCount(), before);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
