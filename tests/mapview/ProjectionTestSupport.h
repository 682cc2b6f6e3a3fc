#pragma once
// Catalogues for the selector and editor tests: the shipped one, or a small
// one written into a fresh projection folder, plus a reference reader that
// matches searches on its own.

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "mapview/ProjectionSelector.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace projtest {

// One catalogue line's fields as texts.
using Line = std::vector<std::string>;

inline std::vector<Line> ReadCatalogue(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Line> lines;
    std::string text;
    std::getline(in, text); // header
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        Line fields;
        std::stringstream s(text);
        std::string f;
        while (std::getline(s, f, '\t'))
            fields.push_back(f);
        fields.resize(GridItem::FieldCount);
        lines.push_back(fields);
    }
    return lines;
}

inline std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ids of the lines that hold every blank-separated word (ASCII case) in the
// EPSG code, country, grid name or datum name, in file order.
inline std::vector<int> ReferenceMatches(const std::vector<Line>& lines, const std::string& query)
{
    std::vector<std::string> words;
    std::istringstream s(query);
    std::string w;
    while (s >> w)
        words.push_back(Lower(w));
    std::vector<int> ids;
    for (const Line& l : lines) {
        bool all = true;
        for (const std::string& word : words) {
            bool any = false;
            for (int k : {1, 4, 5, 14})
                any = any || Lower(l[k]).find(word) != std::string::npos;
            all = all && any;
        }
        if (all)
            ids.push_back(std::atoi(l[0].c_str()));
    }
    return ids;
}

// The rows the selector shows, in order.
inline std::vector<ProjectionSelector::GridContent*> Rows(ProjectionSelector& s)
{
    std::vector<ProjectionSelector::GridContent*> rows;
    for (Control* c = s.ContentPanel()->firstChild; c; c = c->next) {
        if (auto* row = dynamic_cast<ProjectionSelector::GridContent*>(c))
            rows.push_back(row);
    }
    return rows;
}

inline std::vector<int> RowIds(ProjectionSelector& s)
{
    std::vector<int> ids;
    for (auto* row : Rows(s))
        ids.push_back(row->Item().gridId);
    return ids;
}

// The selector buttons in order, by name.
inline std::vector<std::string> ButtonNames(ProjectionSelector& s)
{
    std::vector<std::string> names;
    for (Control* c = s.ContentPanel()->firstChild; c; c = c->next) {
        if (dynamic_cast<ProjectionSelector::ProjSelectorButton*>(c))
            names.push_back(c->name.GetText());
    }
    return names;
}

inline ProjectionSelector::ProjSelectorButton* FindButton(ProjectionSelector& s, const std::string& name)
{
    for (Control* c = s.ContentPanel()->firstChild; c; c = c->next) {
        auto* b = dynamic_cast<ProjectionSelector::ProjSelectorButton*>(c);
        if (b && name == b->name.GetText())
            return b;
    }
    return nullptr;
}

// The pager's button of value 0 or 1.
inline ProjectionSelector::PagerButton* Pager(ProjectionSelector& s, int value)
{
    if (!s.PagerPanel())
        return nullptr;
    for (Control* c = s.PagerPanel()->firstChild; c; c = c->next) {
        auto* b = dynamic_cast<ProjectionSelector::PagerButton*>(c);
        if (b && b->value == value)
            return b;
    }
    return nullptr;
}

inline bool Search(ProjectionSelector& s, const char* text)
{
    s.TypeSearch(text);
    for (Control* c = s.ContentPanel()->firstChild; c; c = c->next) {
        if (auto* input = dynamic_cast<ProjectionSelector::ProjSearchInput*>(c))
            return input->Change();
    }
    ADD_FAILURE() << "no search input";
    return false;
}

// Points ProjectionFolder at the shipped catalogue (or at a fresh folder),
// installs a recording application and keeps the recent systems.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedFolder = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        auto& recent = SettingsData::Get().recentProj;
        for (int k = 1; k <= 5; ++k) {
            m_savedRecent[k - 1] = recent.Slot(k).GetInt();
            recent.Slot(k).SetInt(0);
        }
    }
    void TearDown() override
    {
        SetProjectionFolder(m_savedFolder);
        auto& recent = SettingsData::Get().recentProj;
        for (int k = 1; k <= 5; ++k)
            recent.Slot(k).SetInt(m_savedRecent[k - 1]);
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    static std::string Shipped() { return RAVOLIN_SOURCE_DIR "/Userdir/Projection/Grid.txt"; }

    // A catalogue of the given lines (40 TAB-separated fields each, the
    // missing ones empty) in a fresh folder that becomes the projection folder.
    void UseCatalogue(const std::vector<Line>& lines)
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = std::filesystem::temp_directory_path() / ("rv_projsel_" + std::to_string(getpid()) + "_" + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::ofstream out(m_dir / "Grid.txt", std::ios::binary);
        for (int k = 0; k < GridItem::FieldCount; ++k)
            out << (k ? "\t" : "") << GridItem::GetKey(k);
        out << "\n";
        for (const Line& l : lines) {
            for (int k = 0; k < GridItem::FieldCount; ++k)
                out << (k ? "\t" : "") << (k < int(l.size()) ? l[k] : "");
            out << "\n";
        }
        out.close();
        SetProjectionFolder((m_dir.string() + "/").c_str());
    }

    // A projected line: id, EPSG, region, country, grid name, datum name.
    static Line Record(int id, int epsg, const std::string& region, const std::string& country,
        const std::string& gridName, const std::string& datum, const std::string& type = "TM")
    {
        Line l(GridItem::FieldCount);
        l[0] = std::to_string(id);
        l[1] = std::to_string(epsg);
        l[2] = std::to_string(epsg);
        l[3] = region;
        l[4] = country;
        l[5] = gridName;
        l[6] = type;
        l[7] = "19";
        l[11] = "0.9999";
        l[12] = "500000";
        l[14] = datum;
        l[15] = "6378137";
        l[16] = "298.257222101";
        l[30] = "1";
        l[31] = "1";
        return l;
    }

    RecordingCore core;
    std::filesystem::path m_dir;

private:
    String m_savedFolder;
    int m_savedRecent[5] = {};
};

} // namespace projtest
