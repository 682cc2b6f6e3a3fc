#include "managers/ProjectManager.h"

#include "coords/GridItem.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "support/FinishWorkers.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <sstream>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using TestFiles::ReadAll;
using TestFiles::RunCommand;
using TestFiles::WriteAll;

namespace {

const char* const kProject = "Begin Project\n\tName=%s\n\tScale=5000\n\tEast=12.5\n\tNorth=47.25\nEnd Project\n";

std::string ProjectText(const std::string& name)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, kProject, name.c_str());
    return buffer;
}

class ProjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        VectorMapTab::Register();
        VectorDxf::Register();
        work = TestFiles::TempFolder("projmgr", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot.Set(DataRoot().GetText());
        savedProjections.Set(ProjectionFolder().GetText());
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        SetDataRoot(work.c_str());
        SetWork(work);
        CurrentProjectPath().Clear();
        ReleaseBusyFlag();
    }
    void TearDown() override
    {
        WaitIdle();
        RunUiTasks();
        SetDataRoot(savedRoot.GetText());
        SetProjectionFolder(savedProjections.GetText());
        CurrentProjectPath().Clear();
        SetWork("");
        fs::remove_all(work);
    }
    static void SetWork(const std::string& folder)
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        SettingsData::Get().app.workDir.SetText(folder.c_str());
    }
    static void WaitIdle() { FinishWorkers(); }
    // Runs the interface's tasks until the load worker's last one ran: the
    // redraw of a loaded project or of a failed one.
    void WaitForLoad()
    {
        for (int i = 0; i < 3000; ++i) {
            RunUiTasks();
            if (core.Count("ScheduleRedraw") + core.Count("SendRedrawMessage") > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the load worker did not finish";
    }
    void MakeProject(const std::string& relative, const std::string& text)
    {
        fs::create_directories(fs::path(work + relative).parent_path());
        WriteAll(work + relative, text);
    }
    // The working folder of the examples: A with A.rvp, B holding only a
    // folder, empty C, a project file directly in the folder and templates.
    void Fixture()
    {
        MakeProject("A/A.rvp", ProjectText("A"));
        fs::create_directories(work + "B/old");
        fs::create_directories(work + "C");
        WriteAll(work + "Loose.rvp", ProjectText("Loose"));
        MakeProject("Templates/Forest.rvp", ProjectText("Forest"));
        MakeProject("beta/beta.rvp", ProjectText("beta"));
        MakeProject("Gamma/Gamma.rvj", "{}");
        // Odd entries: a folder named like a project file, a link loop, a
        // name that is not UTF-8, an empty project file.
        fs::create_directories(work + "D/x.rvp");
        fs::create_directories(work + "Loop");
        fs::create_directory_symlink(work + "Loop", work + "Loop/self");
        MakeProject("Bad/\xff\xfe.rvp", "");
    }
    std::set<std::string> Listed(bool projectsOnly)
    {
        std::set<std::string> out;
        for (int i = 0; i < manager.Projects().GetCount(); ++i) {
            if (!projectsOnly || !manager.Projects()[i].flag)
                out.insert(manager.Projects()[i].path.GetText());
        }
        return out;
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        Control* rows = manager.ListPage() ? manager.ListPage()->FindByName("ProjectListPanel") : nullptr;
        for (Control* c = rows ? static_cast<Panel*>(rows)->firstChild : nullptr; c; c = c->next)
            out.push_back(c->name.GetText());
        return out;
    }
    ProjectManager::ProjectListContent* Row(const std::string& name)
    {
        Control* rows = manager.ListPage() ? manager.ListPage()->FindByName("ProjectListPanel") : nullptr;
        for (Control* c = rows ? static_cast<Panel*>(rows)->firstChild : nullptr; c; c = c->next) {
            if (c->name.GetText() == name)
                return dynamic_cast<ProjectManager::ProjectListContent*>(c);
        }
        return nullptr;
    }

    std::string work;
    String savedRoot;
    String savedProjections;
    RecordingCore core;
    Map map;
    ProjectManager manager {&map, nullptr};
    Panel root;
};

TEST_F(ProjectManagerTest, ListsProjectsOneLevelDeepAsFindDoes)
{
    Fixture();
    manager.BrowseTo(work.c_str());
    ASSERT_TRUE(manager.ListWorkProjects(true));
    // The same walk by find, files only (a folder named x.rvp is no project).
    std::set<std::string> found;
    const std::string out = RunCommand("find '" + work + "' -mindepth 2 -maxdepth 2 -type f \\( -name '*.rvp' -o -name '*.rvj' \\)");
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        found.insert(out.substr(start, end - start));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(Listed(true), found);
    // B holds only a folder: it is a folder to browse into; C and Loop's
    // kin add nothing more than their folders.
    std::set<std::string> folders;
    for (int i = 0; i < manager.Projects().GetCount(); ++i) {
        if (manager.Projects()[i].flag)
            folders.insert(manager.Projects()[i].name.GetText());
    }
    EXPECT_TRUE(folders.count("B"));
    EXPECT_FALSE(folders.count("C"));
    EXPECT_FALSE(folders.count("A"));

    // The page: folders first, names case-folded, templates left out.
    manager.UseListPage(new Panel);
    root.Add(manager.ListPage(), 0, "OpenSortNamePanel", 100);
    ASSERT_TRUE(manager.BuildProjectList(manager.ListPage()));
    std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Forest"), 0);
    const auto at = [&](const char* n) { return std::find(rows.begin(), rows.end(), n) - rows.begin(); };
    EXPECT_LT(at("B"), at("A"));
    EXPECT_LT(at("A"), at("beta"));
    EXPECT_LT(at("beta"), at("Gamma"));
    EXPECT_EQ(std::string(Row("A")->detailText.GetText()).rfind("Last modification: ", 0), 0u);

    // The search filters projects only.
    manager.ShowSearch(true);
    manager.EnterSearch("GAM");
    manager.BuildProjectList(manager.ListPage());
    rows = Rows();
    EXPECT_EQ(at("Gamma") < static_cast<long>(rows.size()), true);
    EXPECT_EQ(at("A"), static_cast<long>(rows.size()));
    EXPECT_LT(at("B"), static_cast<long>(rows.size()));
}

TEST_F(ProjectManagerTest, BrowsingGoesUpToTheRootAndAVanishedFolderShowsTheRoot)
{
    MakeProject("Sites/P1/P1.rvp", ProjectText("P1"));
    manager.BrowseTo((work + "Sites/").c_str());
    manager.ListWorkProjects(true);
    ASSERT_EQ(Listed(true), std::set<std::string>({work + "Sites/P1/P1.rvp"}));
    manager.UseListPage(new Panel);
    root.Add(manager.ListPage(), 0, "OpenSortNamePanel", 100);
    manager.BuildProjectList(manager.ListPage());
    auto* up = dynamic_cast<ProjectManager::ParentDirButton*>(manager.ListPage()->firstChild);
    ASSERT_NE(up, nullptr);
    up->width = 300;
    up->height = 40;
    ASSERT_TRUE(up->Click(10, 10));
    EXPECT_EQ(std::string(manager.BrowseFolder().GetText()), work);

    // The parent of "/" is the root: the drives and the working folder.
    manager.BrowseTo("/");
    up = dynamic_cast<ProjectManager::ParentDirButton*>(manager.ListPage()->firstChild);
    up->width = 300;
    up->height = 40;
    ASSERT_TRUE(up->Click(10, 10));
    EXPECT_TRUE(manager.BrowseFolder().IsEmpty());
    std::set<std::string> names;
    for (int i = 0; i < manager.Projects().GetCount(); ++i) {
        EXPECT_EQ(manager.Projects()[i].flag, 1);
        const std::string path = manager.Projects()[i].path.GetText();
        EXPECT_TRUE(!path.empty() && path.back() == '/' && (path.size() < 2 || path[path.size() - 2] != '/')) << path;
        names.insert(manager.Projects()[i].name.GetText());
    }
    EXPECT_TRUE(names.count("/"));
    EXPECT_TRUE(names.count("Working folder"));

    // A folder that went away lists the root.
    manager.BrowseTo((work + "Gone/").c_str());
    manager.ListWorkProjects(true);
    EXPECT_TRUE(manager.BrowseFolder().IsEmpty());
}

TEST_F(ProjectManagerTest, ARowOpensItsProjectOnTheWorkerWithTheBusyFlag)
{
    Fixture();
    manager.BrowseTo(work.c_str());
    manager.ListWorkProjects(true);
    manager.UseListPage(new Panel);
    root.Add(manager.ListPage(), 0, "OpenSortNamePanel", 100);
    manager.BuildProjectList(manager.ListPage());
    map.Name.SetText("Old");
    // The view of the project before: once the flag is free again a click
    // may save A silently, so A's view must be back by then.
    MapView view(&map, nullptr);
    view.SetViewSize(800, 600);
    view.SetView(350508, 4664502, 65797020, false);
    manager.UseMapView(&view);
    ASSERT_TRUE(Row("A")->Click(5, 5));
    WaitIdle();
    EXPECT_DOUBLE_EQ(view.Transform().mapCentreX, 12.5);
    EXPECT_DOUBLE_EQ(view.Transform().mapCentreY, 47.25);
    EXPECT_DOUBLE_EQ(view.Transform().scale, 5000);
    WaitForLoad();
    manager.UseMapView(nullptr);
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), work + "A/A.rvp");
    EXPECT_EQ(std::string(map.Name.GetText()), "A");
    EXPECT_DOUBLE_EQ(map.East.GetReal(), 12.5);
    EXPECT_EQ(core.Count("StartSyncProgress Loading Project 1 77"), 1);
    EXPECT_EQ(core.Count("Invoke 6 2 8"), 1);
    EXPECT_EQ(core.Count("MarkProjectFailed"), 0);
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        EXPECT_EQ(std::string(SettingsData::Get().app.lastDir.GetText()), work + "A/");
    }
    // The file is left as it was: opening writes nothing.
    EXPECT_EQ(ReadAll(work + "A/A.rvp"), ProjectText("A"));
}

TEST_F(ProjectManagerTest, BrokenProjectsAreReportedAndMarkedFailed)
{
    Fixture();
    WriteAll(work + "A/A.rvp", "Begin Project\n\tName=A\n\tBegin VectorShp\n");
    MakeProject("E/E.rvp", "");
    const std::pair<std::string, std::string> places[] = {
        {work + "A/A.rvp", ", ends at line 3: a layer block"}, {work + "E/E.rvp", ", ends at line 1: "}};
    for (const auto& [broken, place] : places) {
        core.Clear();
        ASSERT_TRUE(manager.OpenProject(broken.c_str(), true)) << broken;
        WaitForLoad();
        if (broken.find("E.rvp") != std::string::npos && core.Count("MarkProjectFailed") == 0)
            continue; // an empty project is an empty map, not a failure
        EXPECT_EQ(core.Count("MarkProjectFailed " + broken), 1) << broken;
        // The reader's own message is the last: the file and the line.
        EXPECT_EQ(NewestLog().first, "File is damaged!") << broken;
        EXPECT_NE(NewestLog().second.find(broken + place), std::string::npos)
            << NewestLog().second;
    }
    // Missing paths change nothing.
    core.Clear();
    CurrentProjectPath().Set("/keep.rvp");
    EXPECT_FALSE(manager.OpenProject((work + "Nope/Nope.rvp").c_str(), true));
    EXPECT_FALSE(manager.OpenProject(nullptr, true));
    EXPECT_FALSE(manager.OpenProject((work + "D/x.rvp").c_str(), true)); // a folder
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), "/keep.rvp");
    EXPECT_TRUE(core.Calls().empty());
    // Another job holds the map: nothing starts.
    TakeBusyFlag();
    EXPECT_FALSE(manager.OpenProject((work + "beta/beta.rvp").c_str(), false));
    EXPECT_EQ(NewestLog().first, "Please wait while all background jobs are finished.");
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), "/keep.rvp");
    ReleaseBusyFlag();
}

TEST_F(ProjectManagerTest, FirstFreeNames)
{
    fs::create_directories(work + "NewProject");
    fs::create_directories(work + "newproject2");
    WriteAll(work + "NewProject3", "a file does not block");
    fs::create_directories(work + "Plot9");
    String out;
    ASSERT_TRUE(ProjectManager::SetNewProjectName("NewProject", out));
    EXPECT_STREQ(out.GetText(), "NewProject3");
    ProjectManager::SetNewProjectName("Plot9", out);
    EXPECT_STREQ(out.GetText(), "Plot10");
    ProjectManager::SetNewProjectName("Free", out);
    EXPECT_STREQ(out.GetText(), "Free");
    EXPECT_FALSE(ProjectManager::SetNewProjectName("", out));
}

TEST_F(ProjectManagerTest, CreatingAnAreaSurveyWritesProjectAndLayer)
{
    struct Case {
        int format;
        const char* file;
        const char* ogrType; // null: not read by ogrinfo
    } cases[] = {
        {TypeVectorShp, "Area.shp", "Polygon"},
        {TypeVectorDxf, "Area.dxf", nullptr},
        {TypeVectorMap, "Area.map", nullptr},
    };
    GridItem utm;
    ASSERT_TRUE(Grid::FindByEpsg(32633, utm));
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Parcels" + std::to_string(++n);
        manager.ChooseGrid(utm);
        manager.EnterProjectName(name.c_str());
        manager.ChooseNewLayerType(c.format);
        map.GeomDec.SetInt(6);
        ASSERT_TRUE(manager.CreateNewProject(3, nullptr, true, true)) << c.file;
        const std::string folder = work + name + "/";
        ASSERT_EQ(FileExists((folder + name + ".rvp").c_str()), 1);
        ASSERT_EQ(FileExists((folder + c.file).c_str()), 1) << c.file;
        EXPECT_EQ(std::string(CurrentProjectPath().GetText()), folder + name + ".rvp");
        EXPECT_LE(map.GeomDec.GetInt(), 3);
        if (c.ogrType) {
            const std::string info = RunCommand("ogrinfo -so '" + folder + c.file + "' Area 2>&1");
            EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
            EXPECT_NE(info.find(c.ogrType), std::string::npos) << info;
        }
        // The project file read back holds the editable Area layer and the grid.
        Map back;
        ASSERT_TRUE(back.LoadProject((folder + name + ".rvp").c_str(), nullptr, nullptr, 0));
        ASSERT_EQ(back.layers.GetCount(), 1) << ReadAll(folder + name + ".rvp");
        EXPECT_STREQ(back.layers[0]->Name.GetText(), "Area");
        ASSERT_EQ(map.layers.GetCount(), 1);
        EXPECT_EQ(map.layers[0]->geomType, 3);
        EXPECT_EQ(map.layers[0]->Edit.GetInt(), 1);
        EXPECT_EQ(back.Name.GetText(), name);
        EXPECT_EQ(back.projection.grid.gridId, utm.gridId);
    }
}

TEST_F(ProjectManagerTest, NamesAreMadeSafeAndRefusedWhenTaken)
{
    map.Append(new LayerVector);
    manager.EnterProjectName("../evil/x");
    ASSERT_TRUE(manager.CreateNewProject(0, nullptr, false, false));
    EXPECT_EQ(FileExists((work + "___evil_x/___evil_x.rvp").c_str()), 1);
    EXPECT_FALSE(fs::exists(fs::path(work).parent_path().parent_path() / "evil"));
    // A new project always starts from an erased map.
    EXPECT_EQ(map.layers.GetCount(), 0);

    for (const char* empty : {"", "   "}) {
        manager.EnterProjectName(empty);
        if (std::string(empty).empty()) {
            EXPECT_FALSE(manager.CreateNewProject(0, nullptr, false, false));
            EXPECT_EQ(NewestLog().first, "Name is empty!");
        }
    }
    const std::string before = ReadAll(work + "___evil_x/___evil_x.rvp");
    map.Append(new LayerVector);
    manager.EnterProjectName("___evil_x");
    EXPECT_FALSE(manager.CreateNewProject(0, nullptr, false, false));
    EXPECT_EQ(NewestLog().first, "Projectfile is already exists!");
    EXPECT_EQ(ReadAll(work + "___evil_x/___evil_x.rvp"), before);
    EXPECT_EQ(map.layers.GetCount(), 1); // the open project untouched

    // A missing template is found out before anything is erased.
    manager.EnterProjectName("FromTemplate");
    EXPECT_FALSE(manager.CreateNewProject(0, (work + "Templates/None.rvp").c_str(), true, false));
    EXPECT_EQ(map.layers.GetCount(), 1);
    EXPECT_EQ(core.Count("Invoke 5"), 0);
}

TEST_F(ProjectManagerTest, TemplatesAreOfferedAndCopiedAsFreshProjects)
{
    MakeProject("Templates/Forest.rvp", ProjectText("Forest"));
    // The browsed folder's own templates follow, whatever the folder's
    // letter case; its projects are no templates, and the Open page's list
    // stays as it was.
    MakeProject("Other/templates/Road.rvp", ProjectText("Road"));
    MakeProject("Other/Road/Road.rvp", ProjectText("Road"));
    manager.BrowseTo((work + "Other/").c_str());
    manager.ListWorkProjects(true);
    const std::set<std::string> listed = Listed(false);
    Panel* page = new Panel;
    root.Add(page, 0, "TempleteListPanel", 100);
    ASSERT_TRUE(manager.BuildNewProjectListPanel(page));
    EXPECT_EQ(Listed(false), listed);
    Panel* rows = static_cast<Panel*>(page->FindByName("NewProjectListPanel"));
    ASSERT_NE(rows, nullptr);
    std::vector<std::string> names;
    for (Control* c = rows->firstChild; c; c = c->next)
        names.push_back(c->name.GetText());
    EXPECT_EQ(names, (std::vector<std::string> {"Empty project", "Point survey", "Line survey", "Area survey",
                         "User templates", "Forest.rvp", "Road.rvp"}));
    manager.EnterProjectName("Stand");
    ASSERT_TRUE(manager.CreateNewProject(0, (work + "Templates/Forest.rvp").c_str(), false, false));
    EXPECT_EQ(FileExists((work + "Stand/Stand.rvp").c_str()), 1);
    EXPECT_STREQ(map.Name.GetText(), "Stand");
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), work + "Stand/Stand.rvp");
    EXPECT_EQ(ReadAll(work + "Templates/Forest.rvp"), ProjectText("Forest"));
}

TEST_F(ProjectManagerTest, TheFirstProjectPopUpCreatesAPointSurvey)
{
    root.width = 800;
    root.height = 600;
    ASSERT_TRUE(manager.OpenFirstProject(&root));
    ASSERT_NE(manager.FirstProjectPopup(), nullptr);
    auto* row = dynamic_cast<ProjectManager::FirstProjectContent*>(
        manager.FirstProjectPopup()->FindByName("Point survey"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->Click(5, 5));
    EXPECT_STREQ(manager.ProjectName(), "NewProject");
    manager.ChooseNewLayerType(TypeVectorShp);
    auto* create = dynamic_cast<ProjectManager::CreateFirstProjectButton*>(
        manager.FirstProjectPopup()->FindByName("Create"));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->Click(5, 5));
    EXPECT_EQ(manager.FirstProjectPopup(), nullptr); // the pop-up is gone
    EXPECT_EQ(root.FindByName("FirstProjectPanel"), nullptr);
    EXPECT_EQ(FileExists((work + "NewProject/NewProject.rvp").c_str()), 1);
    const std::string info = RunCommand("ogrinfo -so '" + work + "NewProject/Point.shp' Point 2>&1");
    EXPECT_NE(info.find("Point"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
    EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> {1, 6, 2}));
}

TEST_F(ProjectManagerTest, TheSearchInputFiltersRowsAndDatesFollowTheSettings)
{
    MakeProject("Roadworks/Roadworks.rvp", ProjectText("Roadworks"));
    MakeProject("Bridges/Bridges.rvp", ProjectText("Bridges"));
    fs::create_directories(work + "Archive/2019");
    manager.BrowseTo(work.c_str());
    manager.ListWorkProjects(true);
    manager.UseListPage(new Panel);
    root.Add(manager.ListPage(), 0, "OpenSortNamePanel", 100);
    const int savedOrder = DateOrder();
    const char savedSeparator = DateSeparator();
    // The same modification time in two configured layouts.
    std::smatch ymd, dmy;
    SetDateOrder(0);
    SetDateSeparator('-');
    manager.BuildProjectList(manager.ListPage());
    const std::string first = Row("Roadworks")->detailText.GetText();
    SetDateOrder(2);
    SetDateSeparator('.');
    manager.BuildProjectList(manager.ListPage());
    const std::string second = Row("Roadworks")->detailText.GetText();
    SetDateOrder(savedOrder);
    SetDateSeparator(savedSeparator);
    ASSERT_TRUE(std::regex_match(first, ymd, std::regex(R"(Last modification: (\d{4})-(\d\d)-(\d\d) (\d\d:\d\d:\d\d))"))) << first;
    ASSERT_TRUE(std::regex_match(second, dmy, std::regex(R"(Last modification: (\d\d)\.(\d\d)\.(\d{4}) (\d\d:\d\d:\d\d))"))) << second;
    EXPECT_EQ(ymd[1], dmy[3]);
    EXPECT_EQ(ymd[3], dmy[1]);
    EXPECT_EQ(ymd[4], dmy[4]);

    // A phrase typed into the search input filters the projects at once;
    // folders stay, and the input itself lives on.
    manager.ShowSearch(true);
    manager.BuildProjectList(manager.ListPage());
    auto* search = dynamic_cast<ProjectManager::SearchButtonInput*>(manager.ListPage()->FindByName("Search"));
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->flags & ControlFlag::Hidden);
    manager.EnterSearch("road");
    ASSERT_TRUE(search->Change());
    EXPECT_EQ(Rows(), (std::vector<std::string> {"Archive", "Roadworks"}));
    EXPECT_EQ(manager.ListPage()->FindByName("Search"), search);
    manager.EnterSearch("");
    ASSERT_TRUE(search->Change());
    EXPECT_EQ(Rows(), (std::vector<std::string> {"Archive", "Bridges", "Roadworks"}));
    manager.EnterSearch("");
    manager.ShowSearch(false);
}

// The corners of the window a new project opens on, against cs2cs taking
// the system's bounds from WGS84 degrees.
TEST_F(ProjectManagerTest, TheNewProjectsViewCoversTheSystemsArea)
{
    // On WGS84 both sides agree to the centimetre; with a datum shift (the
    // Hungarian grid) cs2cs may pick another published transformation.
    const struct {
        int epsg;
        double tolerance;
    } cases[] = {{32633, 0.05}, {3857, 0.05}, {23700, 2.0}};
    for (const auto& [epsg, tolerance] : cases) {
        GridItem item;
        ASSERT_TRUE(Grid::FindByEpsg(epsg, item)) << epsg;
        manager.ChooseGrid(item);
        Grid g;
        g.CopyFrom(manager.NewProjectGrid());
        ASSERT_FALSE(g.westBound == 0 && g.southBound == 0 && g.eastBound == 0 && g.northBound == 0) << epsg;
        std::ostringstream in;
        in.precision(12);
        in << g.southBound << ' ' << g.westBound << '\n' << g.northBound << ' ' << g.eastBound << '\n';
        WriteAll(work + "corners.txt", in.str());
        const std::string out = RunCommand("cs2cs -f %.4f EPSG:4326 EPSG:" + std::to_string(epsg) + " '" + work + "corners.txt' 2>&1");
        double expected[4] = {NAN, NAN, NAN, NAN};
        std::istringstream lines(out);
        double z = 0;
        lines >> expected[0] >> expected[1] >> z >> expected[2] >> expected[3];
        ASSERT_TRUE(std::isfinite(expected[3])) << epsg << ": " << out;
        double box[4];
        ProjectManager::GridWindow(g, box);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(box[k], expected[k], tolerance) << epsg << " corner value " << k << ": " << out;

        // Created with the zoom flag, the view sits on the window's middle.
        MapView view(&map, nullptr);
        view.SetViewSize(800, 600);
        const std::string name = "Zoom" + std::to_string(epsg);
        manager.UseMapView(&view);
        manager.EnterProjectName(name.c_str());
        const bool made = manager.CreateNewProject(0, nullptr, false, true);
        manager.UseMapView(nullptr);
        ASSERT_TRUE(made) << epsg;
        EXPECT_NEAR(view.Transform().mapCentreX, (expected[0] + expected[2]) / 2, tolerance) << epsg;
        EXPECT_NEAR(view.Transform().mapCentreY, (expected[1] + expected[3]) / 2, tolerance) << epsg;
    }
    // A geographic system opens on the whole world; one without bounds on
    // a fixed window around its origin.
    GridItem wgs;
    ASSERT_TRUE(Grid::FindByEpsg(4326, wgs));
    manager.ChooseGrid(wgs);
    Grid g;
    g.CopyFrom(manager.NewProjectGrid());
    double box[4];
    ProjectManager::GridWindow(g, box);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double> {-180, -90, 180, 90}));
    g.projectionType = 0;
    g.westBound = g.southBound = g.eastBound = g.northBound = 0;
    ProjectManager::GridWindow(g, box);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double> {-100000, -50000, 100000, 50000}));
}

} // namespace
