#include "managers/ProjectCurrent.h"
#include "managers/ProjectImport.h"

#include "coords/GridItem.h"
#include "features/CodeList.h"
#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/HttpClient.h"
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

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using TestFiles::ReadAll;
using TestFiles::RunCommand;
using TestFiles::WriteAll;

namespace {

std::string CurrentProjectText(const std::string& name, const std::string& extra = "")
{
    return "Begin Project\n\tName=" + name + "\n\tScale=5000\n\tEast=12.5\n\tNorth=47.25\n" + extra + "End Project\n";
}

class ProjectCurrentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = TestFiles::TempFolder("projcur", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot.Set(DataRoot().GetText());
        SetDataRoot((work + "root/").c_str());
        fs::create_directories(work + "root");
        SetWork(work + "work/");
        fs::create_directories(work + "work");
        CurrentProjectPath().Clear();
        ReleaseBusyFlag();
    }
    void TearDown() override
    {
        FinishWorkers();
        SetProjectImportReaders(nullptr);
        manager.BeginClosing();
        root.DeleteChildren();
        SetDataRoot(savedRoot.GetText());
        CurrentProjectPath().Clear();
        SetWork("");
        fs::permissions(work, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(work);
    }
    static void SetWork(const std::string& folder)
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        SettingsData::Get().app.workDir.SetText(folder.c_str());
    }
    // A project P of the working folder, open in the map.
    std::string OpenProject(const std::string& name, const std::string& extra = "")
    {
        const std::string path = work + "work/" + name + "/" + name + ".rvp";
        fs::create_directories(fs::path(path).parent_path());
        WriteAll(path, CurrentProjectText(name, extra));
        map.Erase(name.c_str());
        EXPECT_TRUE(map.LoadProject(path.c_str(), nullptr, nullptr, 0));
        CurrentProjectPath().Set(path.c_str());
        return path;
    }
    // Runs the interface's tasks until the load worker's last one ran.
    void WaitForLoad()
    {
        core.Clear();
        for (int i = 0; i < 3000; ++i) {
            RunUiTasks();
            if (core.Count("ScheduleRedraw") + core.Count("SendRedrawMessage") > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the load worker did not finish";
    }
    Panel* Page()
    {
        manager.UseHost(&root);
        if (!manager.CurrentPage()) {
            EXPECT_TRUE(manager.BuildCurrentProjectPanel());
            root.Add(manager.CurrentPage(), 0, nullptr, 100);
        } else {
            EXPECT_TRUE(manager.BuildCurrentProjectPanel());
        }
        return manager.CurrentPage();
    }
    std::vector<std::string> Names(const char* panel)
    {
        std::vector<std::string> out;
        auto* p = dynamic_cast<Panel*>(root.FindByName(panel));
        for (Control* c = p ? p->firstChild : nullptr; c; c = c->next)
            out.push_back(c->name.GetText());
        return out;
    }
    void CheckButtons(bool online);
    std::string Detail(const char* row)
    {
        auto* c = dynamic_cast<Content*>(root.FindByName(row));
        return c ? c->detailText.GetText() : "<none>";
    }

    std::string work;
    String savedRoot;
    RecordingCore core;
    Map map;
    ProjectManager manager {&map, nullptr};
    Panel root;
};

TEST_F(ProjectCurrentTest, ThePageShowsTheProjectAndItsButtonsByCloudState)
{
    OpenProject("Parcels");
    for (const bool online : {true, false}) {
        SetNetworkCheck(online ? +[] { return true; } : +[] { return false; });
        CheckButtons(online);
    }
    SetNetworkCheck(nullptr);
}

void ProjectCurrentTest::CheckButtons(bool online)
{
    SCOPED_TRACE(online ? "online" : "offline");
    map.LastRefreshTime.SetReal(0);
    map.OwnerUser.SetText("");
    core.cloudUser.clear();
    CurrentProjectPath().Set((work + "work/Parcels/Parcels.rvp").c_str());
    Page();
    EXPECT_EQ(Names("CurrentProjectDataPanel"),
        (std::vector<std::string> {"Name", "GUID", "Source", "Cloud project", "Last modification", "Geometry decimals",
            "Projection", "Code dictionary file"}));
    EXPECT_EQ(Detail("Source"), "Parcels/Parcels.rvp");
    EXPECT_EQ(Detail("GUID"), map.ID.GetText());
    EXPECT_EQ(Detail("Cloud project"), "It's not a Cloud project");
    EXPECT_FALSE(Detail("Last modification").empty());
    if (online)
        EXPECT_EQ(Names("ButtonBarPanel"), (std::vector<std::string> {"Template", "Save as", "Delete", "Share", "Export"}));
    else
        EXPECT_EQ(Names("ButtonBarPanel"), (std::vector<std::string> {"Template", "Save as", "Delete", "Export"}));

    // Another user's cloud project; the page is rebuilt in place.
    Panel* page = manager.CurrentPage();
    map.LastRefreshTime.SetReal(46000);
    map.OwnerUser.SetText("someone");
    core.cloudUser = "me";
    Page();
    EXPECT_EQ(manager.CurrentPage(), page);
    EXPECT_EQ(Detail("Cloud project"), "It's a Cloud project");
    EXPECT_EQ(root.FindByName("Refresh media files") != nullptr, online);
    std::vector<std::string> expected = {"Template", "Save as", "Delete"};
    if (online)
        expected.insert(expected.end(), {"Download", "Make offline"});
    else
        expected.push_back("Make offline");
    expected.push_back("Export");
    EXPECT_EQ(Names("ButtonBarPanel"), expected);
    // The user's own, letter case aside.
    core.cloudUser = "SomeOne";
    Page();
    if (online)
        EXPECT_EQ(Names("ButtonBarPanel"), (std::vector<std::string> {"Template", "Save as", "Delete", "Upload", "Stop sharing", "Export"}));
    else
        EXPECT_EQ(Names("ButtonBarPanel"), (std::vector<std::string> {"Template", "Save as", "Delete", "Export"}));
    // Without a project file the rows stay empty and nothing is saved over.
    CurrentProjectPath().Clear();
    Page();
    EXPECT_EQ(Detail("Source"), "");
    EXPECT_EQ(Detail("Last modification"), "");
}

TEST_F(ProjectCurrentTest, ThePageSavesTheProjectWhenItGoes)
{
    OpenProject("Parcels");
    Page();
    core.Clear();
    manager.CurrentPage()->Destroy(false, false);
    EXPECT_EQ(manager.CurrentPage(), nullptr);
    EXPECT_EQ(core.Count("Invoke 4"), 1);
    // While the shell goes down, nothing is saved.
    Page();
    manager.BeginClosing();
    core.Clear();
    root.DeleteChildren();
    EXPECT_EQ(core.Count("Invoke 4"), 0);
}

TEST_F(ProjectCurrentTest, SaveAsNamesAreNumberedFromTheEnd)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Roads", "Roads2"}, {"Roads2", "Roads3"}, {"Roads9", "Roads10"}, {"Roads09", "Roads10"},
        {"A", "A2"}, {"123", "124"}, {"", ""}, {"99999999999", "910000000000"}, {"R0", "R1"}};
    for (const auto& c : cases)
        EXPECT_STREQ(ProjectManager::NextNumberedName(c.in).GetText(), c.out) << c.in;
    const std::string longName(63, 'x');
    EXPECT_EQ(ProjectManager::NextNumberedName(longName.c_str()).GetText(), longName);
}

TEST_F(ProjectCurrentTest, SaveAsWritesADetachedCopyAndRefusesTakenNames)
{
    const std::string path = OpenProject("Parcels",
        "\tLastRefreshTime=46000\n\tOwnerUser=someone\n\tBegin LayerGroup\n\t\tName=G\n\t\tLastRefreshTime=46000\n\tEnd LayerGroup\n");
    ASSERT_GT(map.LastRefreshTime.GetReal(), 0);
    const std::string oldId = map.ID.GetText();
    map.Scale.SetReal(2500);
    WriteAll(work + "work/Parcels/Taken.rvp", "keep");
    manager.EnterProjectName("Taken");
    EXPECT_FALSE(manager.SaveAs());
    EXPECT_EQ(NewestLog().first, "Projectfile is already exists!");
    EXPECT_EQ(ReadAll(work + "work/Parcels/Taken.rvp"), "keep");

    manager.EnterProjectName("../Parcels2");
    ASSERT_TRUE(manager.SaveAs());
    const std::string copy = work + "work/Parcels/___Parcels2.rvp";
    ASSERT_TRUE(fs::exists(copy)) << NewestLog().first;
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), copy);
    EXPECT_NE(std::string(map.ID.GetText()), oldId);
    // The original was saved in place first, with its cloud marks.
    const std::string original = ReadAll(path);
    EXPECT_NE(original.find("Scale=2500"), std::string::npos);
    EXPECT_NE(original.find("OwnerUser=someone"), std::string::npos);
    Map back;
    ASSERT_TRUE(back.LoadProject(copy.c_str(), nullptr, nullptr, 0));
    EXPECT_STREQ(back.Name.GetText(), "___Parcels2");
    EXPECT_LE(back.LastRefreshTime.GetReal(), 0);
    EXPECT_FALSE(back.OwnerUser.GetText() && *back.OwnerUser.GetText());
    ASSERT_EQ(back.layers.GetCount(), 1);
    EXPECT_LE(back.layers[0]->LastRefreshTime.GetReal(), 0);

    manager.EnterProjectName("");
    EXPECT_FALSE(manager.SaveAs());
    EXPECT_EQ(NewestLog().first, "Name is empty!");
    CurrentProjectPath().Clear();
    manager.EnterProjectName("Other");
    EXPECT_FALSE(manager.SaveAs());
    EXPECT_EQ(NewestLog().second, "There is no loaded project, please load one!");
}

TEST_F(ProjectCurrentTest, TemplatesGoToTheTemplatesFolder)
{
    const std::string path = OpenProject("Parcels");
    const std::string before = ReadAll(path);
    manager.EnterProjectName("Parcels_templ");
    ASSERT_TRUE(manager.SaveTemplate());
    EXPECT_TRUE(fs::exists(work + "work/Templates/Parcels_templ.rvp"));
    EXPECT_EQ(NewestLog().first, "Template is saved successfully!");
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), path);
    EXPECT_FALSE(manager.SaveTemplate());
    EXPECT_EQ(NewestLog().first, "Projectfile is already exists!");
    // A file named Templates stands in the way.
    fs::remove_all(work + "work/Templates");
    WriteAll(work + "work/Templates", "x");
    EXPECT_FALSE(manager.SaveTemplate());
    EXPECT_EQ(NewestLog().first, "Folder creation error!");
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(ProjectCurrentTest, ExportWritesKmlOnceAndSaysWhenTheFileExists)
{
    OpenProject("Parcels");
    auto* layer = new LayerVector;
    layer->Name.SetText("Pts");
    map.Append(layer);
    manager.EnterExportName("Parcels2");
    ASSERT_TRUE(manager.ExportKml()) << NewestLog().first;
    const std::string kml = work + "work/Parcels/Parcels2.kml";
    EXPECT_TRUE(fs::exists(kml));
    EXPECT_FALSE(manager.ExportKml());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File already exists!"), kml));
}

TEST_F(ProjectCurrentTest, MediaAreCountedBelowTheFolderButNotInSharedOrLinks)
{
    const std::string f = work + "work/P/";
    fs::create_directories(f + "photos/deep");
    fs::create_directories(f + "shared");
    fs::create_directories(work + "outside");
    WriteAll(f + "a.JPG", std::string(1500, 'x'));
    WriteAll(f + "photos/deep/b.jpeg", std::string(1000, 'x'));
    WriteAll(f + "photos/c.pdf", std::string(800, 'x'));
    WriteAll(f + "photos/d.txt", std::string(5000, 'x'));
    WriteAll(f + "shared/e.jpg", std::string(9000, 'x'));
    WriteAll(work + "outside/f.jpg", std::string(7000, 'x'));
    fs::create_directory_symlink(work + "outside", f + "link");
    fs::create_directory_symlink(f, f + "photos/loop");
    // A sparse photo of 5 GB counts its whole size.
    {
        std::FILE* big = std::fopen((f + "big.jpg").c_str(), "wb");
        ASSERT_NE(big, nullptr);
        fs::resize_file(f + "big.jpg", 5LL << 30);
        std::fclose(big);
    }
    int64_t photos = 0, pdfs = 0;
    ProjectManager::CountMediaFiles(f.c_str(), photos, pdfs);
    EXPECT_EQ(photos, 2500 + (5LL << 30));
    EXPECT_EQ(pdfs, 800);
    // find agrees, with the skipped folders left out the same way.
    const std::string found = RunCommand("find '" + f + "' -path '*/shared' -prune -o -type f \\( -iname '*.jp*g' -o -iname '*.pdf' \\) -printf '%s\\n' | awk '{s+=$1} END {printf \"%.0f\", s}'");
    EXPECT_EQ(std::stoll(found), photos + pdfs);

    EXPECT_EQ(std::string(MediaSizesText(2500000, 800).GetText()), "Jpeg files: 2500 Kbyte, PDF files: 0 Kbyte");
    EXPECT_EQ(std::string(MediaSizesText(900, 0).GetText()), "");
    EXPECT_EQ(std::string(MediaSizesText(0, 5000).GetText()), "PDF files: 5 Kbyte");
    EXPECT_EQ(std::string(MediaSizesText(5LL << 30, 0).GetText()), "Jpeg files: 5368709 Kbyte");
}

TEST_F(ProjectCurrentTest, TheConfirmationIsTallerWithMedia)
{
    OpenProject("Parcels");
    WriteAll(work + "work/Parcels/a.jpg", std::string(900, 'x'));
    ProjectManager::OpenDeleteConfirmPanelButton::DeleteConfirmPanel small(manager);
    EXPECT_EQ(small.Build("Delete project!", "t", 18, 9, 18), 2);
    WriteAll(work + "work/Parcels/b.jpg", std::string(2500000, 'x'));
    ProjectManager::OpenDeleteConfirmPanelButton::DeleteConfirmPanel large(manager);
    EXPECT_EQ(large.Build("Delete project!", "t", 18, 9, 18), 3);
    auto* line = dynamic_cast<Content*>(large.FindByName("Media files detected!"));
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->detailText.GetText(), "Jpeg files: 2500 Kbyte");
}

TEST_F(ProjectCurrentTest, OnlyFoldersInsideTheWorkingFolderAreDeletable)
{
    const std::string w = work + "work/";
    fs::create_directories(w + "P/sub");
    fs::create_directories(work + "outside");
    fs::create_directory_symlink(work + "outside", w + "Linked");
    const struct {
        std::string folder;
        bool deletable;
    } cases[] = {{w + "P/", true}, {w + "P/sub/", true}, {w + "P/../P/", true}, {w, false}, {w + "P/../", false},
        {work, false}, {"/", false}, {"", false}, {w + "Linked/", false}, {work + "outside/", false},
        {work + "root/", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ProjectManager::IsDeletableProjectFolder(c.folder.c_str()), c.deletable) << c.folder;
    // A working folder inside the data root: the root itself stays.
    SetWork(work + "root/work/");
    fs::create_directories(work + "root/work/P");
    EXPECT_TRUE(ProjectManager::IsDeletableProjectFolder((work + "root/work/P/").c_str()));
    SetDataRoot((work + "root/work/P/").c_str());
    EXPECT_FALSE(ProjectManager::IsDeletableProjectFolder((work + "root/work/P/").c_str()));
}

TEST_F(ProjectCurrentTest, DeleteRemovesOnlyTheProjectFolderAndOpensTheNext)
{
    OpenProject("Parcels");
    fs::create_directories(work + "outside");
    WriteAll(work + "outside/keep.jpg", "keep");
    fs::create_directory_symlink(work + "outside", work + "work/Parcels/link");
    const std::string before = RunCommand("find '" + work + "outside' | sort");
    fs::create_directories(work + "work/Next");
    WriteAll(work + "work/Next/Next.rvp", CurrentProjectText("Next"));
    ASSERT_TRUE(manager.DeleteCurrentProject()) << NewestLog().first;
    // The page is rebuilt once the next project is in, not while it loads.
    EXPECT_EQ(core.Count("PostRequest 7"), 0);
    EXPECT_FALSE(fs::exists(work + "work/Parcels"));
    EXPECT_FALSE(fs::exists(work + "work/.Parcels.deleted"));
    EXPECT_EQ(RunCommand("find '" + work + "outside' | sort"), before);
    // The next project loads on the worker.
    WaitForLoad();
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), work + "work/Next/Next.rvp");
    EXPECT_EQ(core.Count("PostRequest 7"), 1);
}

TEST_F(ProjectCurrentTest, DeletingTheLastProjectOpensTheSampleOrANewOne)
{
    OpenProject("Parcels");
    ASSERT_TRUE(manager.DeleteCurrentProject());
    EXPECT_FALSE(fs::exists(work + "work/Parcels"));
    const std::string now = CurrentProjectPath().GetText();
    EXPECT_NE(now.find("/work/NewProject_"), std::string::npos) << now;
    EXPECT_TRUE(fs::exists(now));

    fs::remove_all(work + "work");
    fs::create_directories(work + "work");
    OpenProject("Again");
    fs::create_directories(work + "root/SampleProject");
    WriteAll(work + "root/SampleProject/SampleProject.rvp", CurrentProjectText("SampleProject"));
    ASSERT_TRUE(manager.DeleteCurrentProject());
    WaitForLoad();
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), work + "root/SampleProject/SampleProject.rvp");
}

TEST_F(ProjectCurrentTest, AProjectOutsideTheWorkingFolderIsNotDeleted)
{
    fs::create_directories(work + "elsewhere");
    const std::string path = work + "elsewhere/X.rvp";
    WriteAll(path, CurrentProjectText("X"));
    map.LoadProject(path.c_str(), nullptr, nullptr, 0);
    CurrentProjectPath().Set(path.c_str());
    EXPECT_FALSE(manager.DeleteCurrentProject());
    EXPECT_EQ(NewestLog().first, "Project folder cannot be deleted!");
    EXPECT_TRUE(fs::exists(path));
    CurrentProjectPath().Clear();
    EXPECT_FALSE(manager.DeleteCurrentProject());
}

TEST_F(ProjectCurrentTest, AnEditedSystemBecomesTheProjectsOwnAndAnUntouchedOneChangesNothing)
{
    String savedProjections(ProjectionFolder().GetText());
    SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    OpenProject("Parcels");
    GridItem utm;
    ASSERT_TRUE(Grid::FindByEpsg(32633, utm));
    map.projection.grid.SetGridItem(utm);
    Page();
    auto* row = dynamic_cast<ProjectManager::ProjectionAccordion*>(root.FindByName("Projection"));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(std::string(row->detailText.GetText()).find("Epsg: 32633\n"), std::string::npos) << row->detailText.GetText();

    // Closed untouched: the same system, nothing saved.
    ASSERT_TRUE(row->Click(0, 0));
    auto* editor = dynamic_cast<ProjectManager::CurrentProjectionManager*>(root.FindByName("ProjManagerPanel"));
    ASSERT_NE(editor, nullptr);
    core.Clear();
    editor->Destroy(false, false);
    EXPECT_EQ(map.projection.grid.gridId, utm.gridId);
    EXPECT_EQ(core.Count("Invoke 4"), 0);

    // A false easting typed in: the map's system is the edited one, 9999.
    ASSERT_TRUE(row->Click(0, 0));
    editor = dynamic_cast<ProjectManager::CurrentProjectionManager*>(root.FindByName("ProjManagerPanel"));
    ASSERT_NE(editor, nullptr);
    Property* easting = editor->FindParam("FalseEasting");
    ASSERT_NE(easting, nullptr);
    easting->SetReal(600000);
    editor->MarkEdited();
    core.Clear();
    editor->Destroy(false, false);
    EXPECT_EQ(map.projection.grid.gridId, 9999);
    GridItem now;
    map.projection.grid.GetGridItem(now);
    EXPECT_EQ(now.epsgCode, 32633);
    EXPECT_EQ(core.Count("Invoke 4"), 1);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
    SetProjectionFolder(savedProjections.GetText());
}

// After a change of system the project's own centre is the view's, in the
// new system, before any frame is drawn: a save right then writes it. The
// place is cs2cs's for the old centre (EPSG:3857 1000 750 to EPSG:32631).
TEST_F(ProjectCurrentTest, ASystemChangeMovesTheProjectsCentreWithTheView)
{
    String savedProjections(ProjectionFolder().GetText());
    SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    OpenProject("Parcels");
    GridItem mercator, utm;
    ASSERT_TRUE(Grid::FindByEpsg(3857, mercator));
    ASSERT_TRUE(Grid::FindByEpsg(32631, utm));
    map.projection.grid.SetGridItem(mercator);
    MapView view(&map, nullptr);
    view.SetViewSize(800, 600);
    view.SetView(1000, 750, 50000, false);
    manager.UseMapView(&view);
    map.projection.grid.SetGridItem(utm);
    const double opened[4] = {990, 740, 1010, 760};
    manager.FollowSystemChange(mercator.gridId, opened);
    manager.UseMapView(nullptr);
    EXPECT_NEAR(map.East.GetReal(), 167022.422, 0.01);
    EXPECT_NEAR(map.North.GetReal(), 745.704, 0.01);
    EXPECT_DOUBLE_EQ(map.Scale.GetReal(), view.Transform().scale);
    SetProjectionFolder(savedProjections.GetText());
}

TEST_F(ProjectCurrentTest, AChosenCodeListFileIsLoadedAndABrokenOneKeepsTheLists)
{
    OpenProject("Parcels");
    WriteAll(work + "work/Parcels/codes.cdt", "#Species\n1\tOak\n");
    ProjectManager::CdtFileInput input(manager);
    map.CdtFile.SetText((work + "work/Parcels/codes.cdt").c_str());
    EXPECT_TRUE(input.Change());
    EXPECT_NE(GetGlobalEnums().Find("Species"), nullptr);
    map.CdtFile.SetText((work + "work/Parcels/missing.cdt").c_str());
    EXPECT_FALSE(input.Change());
    EXPECT_EQ(NewestLog().first, "Code list cannot be opened!");
    EXPECT_NE(GetGlobalEnums().Find("Species"), nullptr);
    GetGlobalEnums().Clear();
}

// The import -----------------------------------------------------------------

std::vector<std::string> readerCalls;
bool readerAnswer = true;

bool FakeKml(Map* map, MapView*, const char* path)
{
    readerCalls.push_back(std::string("kml ") + path);
    if (readerAnswer) {
        auto* layer = new LayerVector;
        layer->Name.SetText("Imported");
        map->Append(layer);
    }
    return readerAnswer;
}
bool FakeSmp(Map*, MapView*, const char* path) { return readerCalls.push_back(std::string("smp ") + path), readerAnswer; }
bool FakeParlagfu(Map*) { return readerCalls.push_back("parlagfu"), readerAnswer; }
bool FakeDat(Map*, MapView*, const char* path) { return readerCalls.push_back(std::string("dat ") + path), readerAnswer; }
bool FakeExp(Map*, MapView*, const char* path) { return readerCalls.push_back(std::string("exp ") + path), readerAnswer; }

class ProjectImportTest : public ProjectCurrentTest {
protected:
    void SetUp() override
    {
        ProjectCurrentTest::SetUp();
        readerCalls.clear();
        readerAnswer = true;
        static const ProjectImportReaders fake {FakeKml, FakeSmp, FakeParlagfu, FakeDat, FakeExp};
        SetProjectImportReaders(&fake);
        core.answer = true;
    }
    // Runs the import as the button does and waits for its last message.
    void Import(const std::string& file, bool addCurrent)
    {
        manager.ChooseImportFile(file.c_str());
        manager.ChooseAddToCurrent(addCurrent);
        const int before = LogCount();
        ASSERT_TRUE(manager.StartImport());
        auto last = [] {
            const std::string t = NewestLog().first;
            return t == "Import failed!" || t.find("import was successful!") != std::string::npos;
        };
        FinishWorkers();
        ASSERT_NE(LogCount(), before);
        ASSERT_TRUE(last());
    }
};

TEST_F(ProjectImportTest, EachTypeRunsItsReaderAndSavesWhereItShould)
{
    const std::string open = OpenProject("Field");
    const std::string kml = work + "in/Survey.KML";
    fs::create_directories(work + "in");
    WriteAll(kml, "<kml/>");
    Import(kml, true);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("KML import was successful!"), std::string("Field")));
    EXPECT_EQ(readerCalls, std::vector<std::string> {"kml " + kml});
    EXPECT_NE(ReadAll(open).find("Name=Imported"), std::string::npos);
    EXPECT_FALSE(BusyFlagHeld());
    const std::vector<std::string> calls = core.Calls();
    std::vector<std::string> posted;
    for (const std::string& c : calls)
        if (c.rfind("PostRequest", 0) == 0)
            posted.push_back(c);
    EXPECT_EQ(posted, (std::vector<std::string> {"PostRequest 8 6_2", "PostRequest 8 2_0", "PostRequest 9 1_1_0"}));

    // A map pack always makes a new project; the ragweed step only for its name.
    readerCalls.clear();
    manager.EnterProjectName("Pack");
    Import(work + "in/Parlagfu.SMP", true);
    EXPECT_EQ(NewestLog().first, "SMP import was successful!");
    EXPECT_EQ(readerCalls, (std::vector<std::string> {"smp " + work + "in/Parlagfu.SMP", "parlagfu"}));
    EXPECT_EQ(std::string(CurrentProjectPath().GetText()), work + "work/Pack/Pack.rvp");
    readerCalls.clear();
    manager.EnterProjectName("Pack2");
    Import(work + "in/other.smp", false);
    EXPECT_EQ(readerCalls, std::vector<std::string> {"smp " + work + "in/other.smp"});

    // DAT and EXP write no project file.
    const std::string packText = ReadAll(work + "work/Pack2/Pack2.rvp");
    readerCalls.clear();
    Import(work + "in/a.dat", true);
    Import(work + "in/a.exp", true);
    EXPECT_EQ(readerCalls, (std::vector<std::string> {"dat " + work + "in/a.dat", "exp " + work + "in/a.exp"}));
    EXPECT_EQ(NewestLog().first, "EXP import was successful!");
    EXPECT_EQ(ReadAll(work + "work/Pack2/Pack2.rvp"), packText);
}

// A page whose teardown saves, as the manager's pages do: the save waits
// for the busy flag, so it must be free by then.
bool flagHeldAtTeardown = true;
struct SavingPage : Panel {
    ~SavingPage() override { flagHeldAtTeardown = BusyFlagHeld(); }
};

TEST_F(ProjectImportTest, TheEndClosesTheManagerWithTheBusyFlagFree)
{
    OpenProject("Field");
    fs::create_directories(work + "in");
    WriteAll(work + "in/Survey.kml", "<kml/>");
    manager.UseHost(&root);
    flagHeldAtTeardown = true;
    root.Open(new SavingPage, 0, 0, 0, 0, 0);
    Import(work + "in/Survey.kml", true);
    EXPECT_EQ(root.firstChild, nullptr);
    EXPECT_FALSE(flagHeldAtTeardown);
    manager.UseHost(nullptr);
}

TEST_F(ProjectImportTest, FailuresEndInOneMessage)
{
    OpenProject("Field");
    readerAnswer = false;
    Import(work + "in/x.kml", true);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Import failed!"), work + "in/x.kml"));
    readerAnswer = true;
    readerCalls.clear();
    Import(work + "in/x.txt", true);
    EXPECT_EQ(NewestLog().first, "Import failed!");
    Import(work + "in/noext", true);
    EXPECT_EQ(NewestLog().first, "Import failed!");
    EXPECT_TRUE(readerCalls.empty());
    // The real readers of the unknown layouts refuse.
    SetProjectImportReaders(nullptr);
    fs::create_directories(work + "in");
    for (const char* name : {"a.dat", "a.exp", "b.kml"}) {
        WriteAll(work + "in/" + name, "not a file of that kind");
        Import(work + "in/" + name, true);
        EXPECT_EQ(NewestLog().first, "Import failed!") << name;
    }
    EXPECT_FALSE(BusyFlagHeld());
    // An empty file is read as a document without placemarks: nothing is added.
    const int layers = map.layers.GetCount();
    WriteAll(work + "in/empty.kml", "");
    Import(work + "in/empty.kml", true);
    EXPECT_EQ(map.layers.GetCount(), layers);
}

TEST_F(ProjectImportTest, ThePanelOffersTheTargetSwitchButNotForMapPacks)
{
    manager.UseHost(&root);
    manager.ChooseImportFile("/data/road.kml");
    manager.ChooseAddToCurrent(true);
    ASSERT_TRUE(manager.OpenImportPanel("KML"));
    EXPECT_FALSE(manager.AddsToCurrent());
    auto* sub = dynamic_cast<Panel*>(root.FindByName("ImportSubPanel"));
    ASSERT_NE(sub, nullptr);
    auto* target = dynamic_cast<ProjectManager::ImportTargetProjectInput*>(sub->firstChild);
    ASSERT_NE(target, nullptr);
    Control* fresh = root.FindByName("ImpNewProjectPanel");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->parent, sub);
    EXPECT_FALSE(fresh->flags & ControlFlag::Hidden);
    manager.ChooseAddToCurrent(true);
    ASSERT_TRUE(target->Change());
    EXPECT_TRUE(fresh->flags & ControlFlag::Hidden);
    root.DeleteChildren();
    ASSERT_TRUE(manager.OpenImportPanel("SMP"));
    EXPECT_EQ(Names("ImportSubPanel").size(), 1u);
    EXPECT_EQ(root.FindByName("ImpNewProjectPanel"), nullptr);
}

TEST_F(ProjectImportTest, AChosenFileThatVanishedOpensNoPanel)
{
    manager.UseHost(&root);
    fs::create_directories(work + "in");
    for (const bool vanished : {true, false}) {
        WriteAll(work + "in/road.kml", "<kml/>");
        auto* selector = new ProjectManager::ImportFileSelector(&root, manager);
        root.Open(selector, 0, 0, 0, 0, 0);
        FolderEntry entry;
        entry.text3.Set((work + "in/").c_str());
        entry.sortName.Set("road.kml");
        entry.name.Set("road.kml");
        selector->selection.Add(entry);
        ASSERT_TRUE(selector->OpenFile());
        EXPECT_EQ(std::string(manager.ImportPath().GetText()), work + "in/road.kml");
        EXPECT_STREQ(manager.ProjectName(), "road");
        if (vanished)
            fs::remove(work + "in/road.kml");
        selector->Change();
        auto* panel = dynamic_cast<Panel*>(root.FindByName("ImportPanel"));
        EXPECT_EQ(panel != nullptr, !vanished);
        if (panel) {
            auto* close = dynamic_cast<Button*>(panel->firstChild);
            ASSERT_NE(close, nullptr);
            EXPECT_STREQ(close->name.GetText(), "Import KML");
        }
        root.DeleteChildren();
    }
}

} // namespace

namespace {

void UtmZone(Grid& g, double centralMeridianDegrees)
{
    g.SetProjection(ProjTransverseMercator, centralMeridianDegrees, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
}

} // namespace

// Which layers a change of the map's system leaves behind, by what their
// files declare: the ".prj" text is ogr2ogr's.
TEST(StrandedLayersTest, NamedByTheSystemTheirFilesDeclare)
{
    const std::string dir = TestFiles::TempFolder("stranded", "table");
    const std::string prj18 = "PROJCS[\"WGS_1984_UTM_Zone_18N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
                              "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
                              "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                              "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
                              "PARAMETER[\"Central_Meridian\",-75.0],PARAMETER[\"Scale_Factor\",0.9996],"
                              "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
    WriteAll(dir + "/utm18.prj", prj18);
    WriteAll(dir + "/broken.prj", "not a system");
    LayerGroup root;
    auto shp = [&](const char* name, const char* file) {
        auto* layer = new VectorShpDbf;
        layer->Name.SetText(name);
        layer->state.path = dir + "/" + file;
        return layer;
    };
    root.Append(shp("utm18", "utm18.shp"));
    root.Append(shp("bare", "bare.shp"));
    root.Append(shp("broken", "broken.shp"));
    auto mif = [&](const char* name, bool lonLat, const char* coordSys) {
        auto* layer = new VectorMifMid;
        layer->Name.SetText(name);
        layer->state.known = true;
        layer->state.lonLatFile = lonLat;
        layer->state.coordSys = coordSys;
        return layer;
    };
    root.Append(mif("mif18", false, "CoordSys Earth Projection 8, 104, \"m\", -75, 0, 0.9996, 500000, 0"));
    root.Append(mif("miflonlat", true, "CoordSys Earth Projection 1, 104"));
    root.Append(mif("nonearth", false, "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)"));
    auto* inner = new LayerGroup;
    inner->Name.SetText("inner");
    auto* json = new VectorGeoJson;
    json->Name.SetText("json");
    inner->Append(json);
    auto* plain = new VectorGeoJson;
    plain->Name.SetText("plain");
    plain->plainCoordinates = true;
    inner->Append(plain);
    root.Append(inner);

    struct Case {
        double centralMeridian;
        const char* named;
    } cases[] = {
        {-75, "broken miflonlat json"},
        {-81, "utm18 broken mif18 miflonlat json"},
    };
    for (const Case& c : cases) {
        Grid target;
        UtmZone(target, c.centralMeridian);
        Array<ProjectManager::StrandedLayer> out;
        ProjectManager::FindStrandedLayers(&root, target, out);
        std::string names;
        for (int i = 0; i < out.GetCount(); ++i)
            names += std::string(names.empty() ? "" : " ") + out[i].name.GetText();
        EXPECT_EQ(names, c.named) << "central meridian " << c.centralMeridian;
        for (int i = 0; i < out.GetCount(); ++i) {
            if (std::string(out[i].name.GetText()) == "utm18") {
                EXPECT_STREQ(out[i].system.GetText(), "WGS 1984 UTM Zone 18N");
            }
            EXPECT_FALSE(out[i].system.IsEmpty()) << out[i].name.GetText();
        }
    }
}
