// The antenna height panel: heights from the antenna catalogue (made from
// rtklib's NGS antenna file when it is installed), the panel's parts, the
// save and cancel areas, and damaged catalogues.
#include "mapview/AntennaPanel.h"
#include "settings/SettingsData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Antenna {
    std::string name;
    double l1 = 0; // mm
    double l2 = 0;
};

// The antennas of an NGS antenna calibration file: the 20-character id line,
// then the L1 offsets (north, east, up), two phase lines, the L2 offsets and
// two phase lines. The first record of each id counts.
std::vector<Antenna> ReadNgsFile(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    std::vector<Antenna> out;
    std::set<std::string> seen;
    for (size_t k = 0; k + 6 < lines.size(); ++k) {
        const std::string& id = lines[k];
        if (id.size() < 65 || id.compare(62, 3, "NGS") != 0 || id[0] == ' ')
            continue;
        std::string name = id.substr(0, 20);
        name.erase(name.find_last_not_of(' ') + 1);
        double n, e, up1, up2;
        if (std::sscanf(lines[k + 1].c_str(), "%lf %lf %lf", &n, &e, &up1) != 3
            || std::sscanf(lines[k + 4].c_str(), "%lf %lf %lf", &n, &e, &up2) != 3)
            continue;
        if (!seen.insert(name).second)
            continue;
        out.push_back({name, up1, up2});
    }
    return out;
}

class AntennaPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& g = SettingsData::Get().extDevices;
        m_savedMode = g.GnssAntMode;
        m_savedAntenna = g.SelectedAntenna;
        m_savedRod = g.RodHeight.GetReal();
        m_savedHeight = g.AntHeight.GetReal();
        m_savedList = g.antennas;
        m_dir = std::filesystem::temp_directory_path() / ("rv_antenna_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        auto& g = SettingsData::Get().extDevices;
        g.GnssAntMode = m_savedMode;
        g.SelectedAntenna.items = m_savedAntenna.items;
        g.SelectedAntenna.SetInt(m_savedAntenna.GetInt());
        g.RodHeight.SetReal(m_savedRod);
        g.AntHeight.SetReal(m_savedHeight);
        g.antennas = m_savedList;
        std::filesystem::remove_all(m_dir);
    }

    // Writes the catalogue and loads it into the settings.
    bool Load(const std::vector<Antenna>& antennas)
    {
        std::ofstream out(m_dir / "AntInfo.txt");
        out << "AntNumber\tSortKey\tLabel\tValue1\tValue2\tL1Offset\tL2Offset\n";
        for (const Antenna& a : antennas)
            out << a.name << "\t" << a.name << "\t" << a.name << "\t0\t0\t" << a.l1 << "\t" << a.l2 << "\n";
        out.close();
        return SettingsData::Get().extDevices.LoadAntInfo((m_dir / "AntInfo.txt").c_str());
    }

    bool LoadText(const std::string& bytes)
    {
        std::ofstream(m_dir / "AntInfo.txt", std::ios::binary) << bytes;
        return SettingsData::Get().extDevices.LoadAntInfo((m_dir / "AntInfo.txt").c_str());
    }

    static int ItemValue(const char* name)
    {
        auto& p = SettingsData::Get().extDevices.SelectedAntenna;
        int index = p.FindEnumName(name);
        int value = -1;
        if (index >= 0)
            p.GetEnumByIndex(index, &value, nullptr, nullptr, nullptr, nullptr);
        return value;
    }

    // A root with a "LeftPanel" and the panel opened there.
    AntennaPanel* OpenPanel(Panel& root)
    {
        auto* left = dynamic_cast<Panel*>(root.FindByName("LeftPanel"));
        if (!left)
            left = root.AddPanel(new Panel, 0, "LeftPanel", 30, true, false, false);
        auto* row = dynamic_cast<Panel*>(root.FindByName("Settings"));
        if (!row)
            row = root.AddPanel(new Panel, 0, "Settings", 70, true, false, false);
        auto* input = new AntennaRowInput;
        row->AddInput(input, 0, 1, &SettingsData::Get().extDevices.SelectedAntenna, false, false);
        EXPECT_TRUE(input->Click(0, 0));
        auto* panel = dynamic_cast<AntennaPanel*>(left->firstChild);
        EXPECT_NE(panel, nullptr);
        return panel;
    }

    static AntennaPanel::AntInfoContent* Line(Panel& panel, const char* label)
    {
        for (Control* c = panel.firstChild; c; c = c->next) {
            auto* line = dynamic_cast<AntennaPanel::AntInfoContent*>(c);
            if (line && std::string(label) == line->name.GetText())
                return line;
            if (auto* sub = dynamic_cast<Panel*>(c))
                if (auto* found = Line(*sub, label))
                    return found;
        }
        return nullptr;
    }

    static std::string Shown(AntennaPanel& panel, const char* label)
    {
        auto* line = Line(panel, label);
        if (!line)
            return "(no line)";
        line->FillValue();
        return line->detailText.GetText();
    }

    std::filesystem::path m_dir;

private:
    int32_t m_savedMode = 0;
    Property m_savedAntenna;
    double m_savedRod = 0;
    double m_savedHeight = 0;
    Array<AntInfo> m_savedList;
};

} // namespace

// 65 and 75 mm on a 1.3 m rod: 1.365 m with L1, 1.370 m with the mean; the
// save area writes it, the cancel area does not.
TEST_F(AntennaPanelTest, HeightFromOffsetsAndRod)
{
    ASSERT_TRUE(Load({{"TEST ANT 65", 65, 75}, {"OTHER", 10, 20}}));
    auto& g = SettingsData::Get().extDevices;
    g.SelectedAntenna.SetInt(ItemValue("TEST ANT 65"));
    g.RodHeight.SetReal(1.3);
    g.AntHeight.SetReal(2.0);
    g.GnssAntMode = 0;
    Panel root;
    AntennaPanel* panel = OpenPanel(root);
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->name.GetText(), "AntInfoPanel");
    EXPECT_EQ(Shown(*panel, "L1 offset"), "0 mm"); // mode 0: no offset
    EXPECT_NEAR(panel->AntennaHeight(), 1.3, 1e-12);

    struct Case {
        int mode;
        double height;
        const char* text;
    } cases[] = {{1, 1.365, "1.365 m"}, {2, 1.370, "1.370 m"}, {7, 1.3, "1.300 m"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.mode <= 2) {
            auto* button = dynamic_cast<AntennaPanel::AntModeButton*>(panel->FindByName(c.mode == 1 ? "L1" : "L2"));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->Click(0, 0));
        } else {
            g.GnssAntMode = c.mode;
            panel->ComputeHeight();
        }
        EXPECT_EQ(g.GnssAntMode, c.mode);
        EXPECT_NEAR(panel->AntennaHeight(), c.height, 1e-12);
        EXPECT_EQ(Shown(*panel, "Antenna height"), c.text);
        EXPECT_EQ(Shown(*panel, "L1 offset"), "65 mm");
        EXPECT_EQ(Shown(*panel, "L2 offset"), "75 mm");
        EXPECT_DOUBLE_EQ(g.AntHeight.GetReal(), 2.0); // only the save writes it
    }
    g.GnssAntMode = 2;
    panel->ComputeHeight();

    // The cancel area leaves the height alone.
    auto* header = dynamic_cast<AntennaPanel::AntHeaderButton*>(panel->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name.GetText(), "Antenna Height");
    EXPECT_STREQ(header->secondText.GetText(), "External GNSS antenna");
    ASSERT_TRUE(header->PressCancel());
    EXPECT_DOUBLE_EQ(g.AntHeight.GetReal(), 2.0);
    EXPECT_EQ(dynamic_cast<Panel*>(root.FindByName("LeftPanel"))->firstChild, nullptr);

    panel = OpenPanel(root);
    ASSERT_NE(panel, nullptr);
    header = dynamic_cast<AntennaPanel::AntHeaderButton*>(panel->firstChild);
    ASSERT_TRUE(header->PressSave());
    EXPECT_NEAR(g.AntHeight.GetReal(), 1.370, 1e-12);
    EXPECT_EQ(dynamic_cast<Panel*>(root.FindByName("LeftPanel"))->firstChild, nullptr);
}

// "<None>" hides the antenna part and shows the direct input; saving keeps
// the height. A name missing from the catalogue shows 0 mm and the rod.
TEST_F(AntennaPanelTest, NoneAndMissingAntennas)
{
    ASSERT_TRUE(Load({{"TEST ANT 65", 65, 75}}));
    auto& g = SettingsData::Get().extDevices;
    g.SelectedAntenna.SetInt(0);
    g.RodHeight.SetReal(1.3);
    g.AntHeight.SetReal(1.75);
    g.GnssAntMode = 1;
    Panel root;
    AntennaPanel* panel = OpenPanel(root);
    ASSERT_NE(panel, nullptr);
    Control* sub = panel->FindByName("AntInfoSubPanel");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->flags & ControlFlag::Hidden);
    auto* direct = dynamic_cast<AntennaHeightInput*>(sub->next);
    ASSERT_NE(direct, nullptr);
    EXPECT_FALSE(direct->flags & ControlFlag::Hidden);

    // Choosing the antenna in its row shows the part again.
    auto* row = dynamic_cast<AntennaPanel::AntInfoInput*>(panel->firstChild->next);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property, &g.SelectedAntenna);
    EXPECT_FALSE(row->flags & ControlFlag::TranslateItems);
    g.SelectedAntenna.SetInt(ItemValue("TEST ANT 65"));
    ASSERT_TRUE(row->Change());
    EXPECT_FALSE(sub->flags & ControlFlag::Hidden);
    EXPECT_TRUE(direct->flags & ControlFlag::Hidden);
    EXPECT_NEAR(panel->AntennaHeight(), 1.365, 1e-12);
    g.SelectedAntenna.SetInt(0);
    ASSERT_TRUE(row->Change());
    EXPECT_TRUE(sub->flags & ControlFlag::Hidden);

    ASSERT_TRUE(static_cast<AntennaPanel::AntHeaderButton*>(panel->firstChild)->PressSave());
    EXPECT_DOUBLE_EQ(g.AntHeight.GetReal(), 1.75);

    // A stored name that the catalogue no longer has.
    g.SelectedAntenna.items.SetCount(0);
    g.SelectedAntenna.AddEnumItem(0, "<None>", "", 0, "None");
    g.SelectedAntenna.AddEnumItem(1, "GONE ANTENNA", "", 0, "");
    g.SelectedAntenna.SetInt(1);
    panel = OpenPanel(root);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Shown(*panel, "L1 offset"), "0 mm");
    EXPECT_EQ(Shown(*panel, "L2 offset"), "0 mm");
    EXPECT_EQ(Shown(*panel, "Antenna height"), "1.300 m");
    EXPECT_EQ(Shown(*panel, "Rod height (m)"), "(no line)");
}

// The typed antenna height: below the rod height the rod becomes 0.
TEST_F(AntennaPanelTest, DirectHeightBelowTheRodClearsIt)
{
    auto& g = SettingsData::Get().extDevices;
    Property rod, height;
    rod.DefineReal(ValueReal, 1.3, "RodHeight", "Rod height (m)", "", nullptr);
    height.DefineReal(ValueReal, 1.0, "AntHeight", "Antenna height", "", nullptr);
    AntennaHeightInput input(&rod);
    input.property = &height;
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(rod.GetReal(), 0);
    rod.SetReal(1.3);
    height.SetReal(1.5);
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(rod.GetReal(), 1.3);
    // Without a rod of its own it works on the settings.
    g.RodHeight.SetReal(1.3);
    AntennaHeightInput onSettings;
    onSettings.property = &height;
    height.SetReal(0.5);
    EXPECT_TRUE(onSettings.Change());
    EXPECT_EQ(g.RodHeight.GetReal(), 0);
}

// Without a "LeftPanel" the antenna row does nothing.
TEST_F(AntennaPanelTest, NoLeftPanelNothingOpens)
{
    Panel root;
    Panel* settings = root.AddPanel(new Panel, 0, "Settings", 100, true, false, false);
    auto* input = new AntennaRowInput;
    settings->AddInput(input, 0, 1, &SettingsData::Get().extDevices.SelectedAntenna, false, false);
    EXPECT_TRUE(input->Click(0, 0));
    EXPECT_EQ(root.firstChild, settings);
    EXPECT_EQ(settings->firstChild->next, nullptr);
    EXPECT_FALSE(OpenAntennaPanel(*input));
}

// Every antenna of rtklib's NGS calibration file (a hand-made few without
// it): L1 and mean heights on a 1.3 m rod.
TEST_F(AntennaPanelTest, CatalogueMadeFromNgsCalibrations)
{
    const char* ngs = "/usr/share/rtklib/ngs_abs.pcv";
    std::vector<Antenna> antennas;
    if (std::filesystem::exists(ngs)) {
        antennas = ReadNgsFile(ngs);
        EXPECT_GT(antennas.size(), 100u);
    } else {
        antennas = {{"AERAT2775_150   NONE", 64.5, 61.2}, {"AOAD/M_T        NONE", 91.0, 120.0},
            {"TRM55971.00     TZGD", 67.0, 57.8}, {"LEIAX1202GG     NONE", 60.6, 57.6}};
    }
    ASSERT_GE(antennas.size(), 4u);
    ASSERT_TRUE(Load(antennas));
    auto& g = SettingsData::Get().extDevices;
    EXPECT_EQ(g.antennas.GetCount(), int(antennas.size()));
    g.RodHeight.SetReal(1.3);
    AntennaPanel panel(&g.GnssAntMode, &g.SelectedAntenna, &g.RodHeight, &g.AntHeight);
    ASSERT_TRUE(panel.BuildPanel());
    for (const Antenna& a : antennas) {
        SCOPED_TRACE(a.name);
        int value = ItemValue(a.name.c_str());
        ASSERT_GT(value, 0);
        g.SelectedAntenna.SetInt(value);
        for (int mode : {1, 2}) {
            g.GnssAntMode = mode;
            panel.ComputeHeight();
            double expected = mode == 1 ? 1.3 + a.l1 / 1000 : 1.3 + (a.l1 + a.l2) / 2000;
            EXPECT_NEAR(panel.AntennaHeight(), expected, 1e-12);
            EXPECT_EQ(Shown(panel, "L1 offset"), std::to_string(int(a.l1)) + " mm");
        }
    }
}

// The table the program ships (scripts/gnss/make-antenna-table.py) holds
// every antenna of the NGS file with its offsets, and the panel shows them.
TEST_F(AntennaPanelTest, ShippedTableHoldsTheNgsCalibrations)
{
    const std::string shipped = RAVOLIN_SOURCE_DIR "/Userdir/Projection/AntInfo.txt";
    auto& g = SettingsData::Get().extDevices;
    ASSERT_TRUE(g.LoadAntInfo(shipped.c_str()));
    const char* ngs = "/usr/share/rtklib/ngs_abs.pcv";
    std::vector<Antenna> antennas;
    if (std::filesystem::exists(ngs)) {
        antennas = ReadNgsFile(ngs);
        EXPECT_EQ(g.antennas.GetCount(), int(antennas.size()));
    } else {
        antennas = {{"AERAT2775_150   NONE", 64.5, 61.2}, {"TRM55971.00     TZGD", 67.0, 57.8}};
    }
    g.RodHeight.SetReal(2.0);
    AntennaPanel panel(&g.GnssAntMode, &g.SelectedAntenna, &g.RodHeight, &g.AntHeight);
    ASSERT_TRUE(panel.BuildPanel());
    for (const Antenna& a : antennas) {
        SCOPED_TRACE(a.name);
        const int value = ItemValue(a.name.c_str());
        ASSERT_GT(value, 0);
        g.SelectedAntenna.SetInt(value);
        for (int mode : {1, 2}) {
            g.GnssAntMode = mode;
            panel.ComputeHeight();
            EXPECT_NEAR(panel.AntennaHeight(), mode == 1 ? 2.0 + a.l1 / 1000 : 2.0 + (a.l1 + a.l2) / 2000, 1e-9);
            EXPECT_EQ(Shown(panel, "L1 offset"), std::to_string(int(a.l1)) + " mm");
            EXPECT_EQ(Shown(panel, "L2 offset"), std::to_string(int(a.l2)) + " mm");
        }
    }
}

// Damaged catalogues: a message-free refusal or a partial list, never a
// crash; the panel then computes from what is there.
TEST_F(AntennaPanelTest, DamagedCatalogues)
{
    auto& g = SettingsData::Get().extDevices;
    std::string hugeName(20000, 'A');
    const std::string files[] = {
        "",
        "not a header\nX\tX\tX\t0\t0\t65\t75\n",
        "AntNumber\n",
        "AntNumber\tS\tL\nGOOD\tG\tG\t0\t0\t65\t75\nTRUNC\tT",
        "AntNumber\nBADNUM\tB\tB\t0\t0\tsixty\t75\nGOOD\tG\tG\t0\t0\t65\t75\n",
        std::string("AntNumber\n\xFF\xFE\xC3\t\x80\t\xE2\x82\t0\t0\t1e999\t-1e999\nGOOD\tG\tG\t0\t0\t65\t75\n"),
        "AntNumber\n" + hugeName + "\t" + hugeName + "\t\t0\t0\t65\t75\nGOOD\tG\tG\t0\t0\t65\t75\n",
        std::string("AntNumber\nGOOD\tG\tG\t0\t0\t65\t75\n") + std::string("\0\0\0\x01\x02binary\n", 12),
        "AntNumber\n\"GOOD\tG\tG\t0\t0\t65\t75\n\t\t\t\t\t\t\n",
    };
    g.RodHeight.SetReal(1.3);
    g.GnssAntMode = 1;
    for (const std::string& f : files) {
        SCOPED_TRACE(f.substr(0, 60));
        g.antennas.SetCount(0);
        g.SelectedAntenna.items.SetCount(0);
        LoadText(f);
        g.SelectedAntenna.SetInt(ItemValue("GOOD") > 0 ? ItemValue("GOOD") : 0);
        AntennaPanel panel(&g.GnssAntMode, &g.SelectedAntenna, &g.RodHeight, &g.AntHeight);
        ASSERT_TRUE(panel.BuildPanel());
        EXPECT_TRUE(std::isfinite(panel.AntennaHeight()));
        if (g.SelectedAntenna.GetInt() > 0) {
            EXPECT_NEAR(panel.AntennaHeight(), 1.365, 1e-12);
        } else {
            EXPECT_NEAR(panel.AntennaHeight(), 1.3, 1e-12);
        }
        for (const AntInfo& a : g.antennas) {
            g.SelectedAntenna.SetInt(ItemValue(a.AntNumber.GetText()));
            panel.ComputeHeight();
            Shown(panel, "L1 offset");
            Shown(panel, "Antenna height");
        }
    }
}
