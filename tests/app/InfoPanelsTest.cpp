// The software, message, task, licence, help and application panels, and
// the clicks of their rows.
#include "app/AppInfoPanels.h"
#include "app/AppUpdate.h"
#include "app/PanelsFixture.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "support/LocalHttpServer.h"
#include "ui/surface/LogContents.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/TextDisplays.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using InfoPanels = PanelsFixture;

// Kinds 1 to 4 in turn.
int KindFor(int i)
{
    return 1 + i % 4;
}

Panel* ListOf(Panel* panel, const char* name)
{
    return panel ? dynamic_cast<Panel*>(panel->FindByName(name)) : nullptr;
}

std::string Second(Control* c)
{
    auto* content = dynamic_cast<Content*>(c);
    return content ? content->detailText.GetText() : "";
}

std::string TimeOf(double t)
{
    String text;
    text.SetDateTime(t, 3, DateOrder(), DateSeparator());
    return text.GetText();
}

TEST_F(InfoPanels, SoftwarePanelRowsOpenTheirPanelsIgnoringCase)
{
    ASSERT_TRUE(app->OpenSoftwarePanel());
    Panel* panel = Head();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(std::string(panel->name.GetText()), "SoftwarePanel");
    Panel* list = ListOf(panel, "SoftwarePanel2");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(NamesOf(list), (std::vector<std::string> {"Application", "Messages", "Tasks", "EULA", "Unit tests"}));
    auto rows = ChildrenOf(list);
    EXPECT_EQ(Second(rows[0]), std::string("Ravolin " RAVOLIN_PROJECT_VERSION " (") + GetBuildDate(false) + ")");
    EXPECT_EQ(dynamic_cast<Content*>(rows[0])->secondIcon, 28);
    EXPECT_EQ(Second(rows[3]), "End User License Agreement");

    const struct {
        const char* row;
        const char* opens; // the new head panel; null: a pop-up named EulaPanel
    } cases[] = {{"messages", "MessagePanel"}, {"TASKS", "ProgressPanel"}, {"Application", "ApplicationPanel"},
        {"Unit tests", "UnitTestPanel"}, {"eula", nullptr}};
    for (const auto& c : cases) {
        App::SoftwareContent row;
        row.app = app.get();
        row.name.Set(c.row);
        EXPECT_TRUE(row.Click(0, 0)) << c.row;
        if (c.opens) {
            EXPECT_EQ(std::string(Head()->name.GetText()), c.opens) << c.row;
        } else {
            ASSERT_NE(LastPopup(), nullptr);
            EXPECT_EQ(std::string(LastPopup()->name.GetText()), "EulaPanel");
        }
    }
    App::SoftwareContent other;
    other.app = app.get();
    other.name.Set("Settings");
    EXPECT_FALSE(other.Click(0, 0));
}

TEST_F(InfoPanels, MessagePanelShowsTheLatestTwentyNewestFirstWithoutProgress)
{
    ASSERT_TRUE(app->OpenMessagePanel());
    EXPECT_EQ(NamesOf(ListOf(Head(), "MessageList")), (std::vector<std::string> {"No log messages"}));

    // Only progress entries: an empty list, no "No log messages".
    ProgressEntry* task = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&task, "Copying", 4, 77, 0, false));
    ASSERT_TRUE(app->OpenMessagePanel());
    EXPECT_TRUE(ChildrenOf(ListOf(Head(), "MessageList")).empty());

    for (int i = 0; i < 24; ++i)
        LogMessage(KindFor(i), ("M" + std::to_string(i)).c_str(),
            i == 23 ? "" : "detail");
    ASSERT_TRUE(app->OpenMessagePanel());
    auto rows = ChildrenOf(ListOf(Head(), "MessageList"));
    // The twenty newest entries hold 20 messages; the progress entry is older.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(std::string(rows[0]->name.GetText()), "M23");
    EXPECT_EQ(std::string(rows[19]->name.GetText()), "M4");
    std::vector<double> times;
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        for (int i = 0; i < entries.GetCount(); ++i)
            times.push_back(entries[i]->time);
    }
    EXPECT_EQ(Second(rows[0]), TimeOf(times.back())) << "no detail: the time alone";
    EXPECT_EQ(Second(rows[1]), "detail-" + TimeOf(times[times.size() - 2]));
    for (Control* row : rows) {
        const int i = std::stoi(row->name.GetText() + 1);
        const int kind = KindFor(i);
        const int icons[] = {1, 85, 86, 12, 45};
        EXPECT_EQ(row->id, icons[kind]) << row->name.GetText();
        EXPECT_NE(dynamic_cast<App::MessageContent*>(row), nullptr);
    }
    ProgressEntry::Finish(&task);
}

TEST_F(InfoPanels, AMessageRowOpensTheWholeMessageInAPopUp)
{
    App::MessageContent row;
    row.app = app.get();
    row.name.Set("Update failed");
    row.detailText.Set("2024/04/15 10:22:33");
    ASSERT_TRUE(row.Click(0, 0));
    Panel* popup = LastPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->sizeSpec, (8 << 8) + 3);
    EXPECT_EQ(NamesOf(popup), (std::vector<std::string> {"Message", "MessageText"}));
    auto* reader = dynamic_cast<TextReaderControl*>(popup->FindByName("MessageText"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text, "Update failed\n2024/04/15 10:22:33");
}

TEST_F(InfoPanels, TaskListShowsPercentagesAndTimesOfProgressEntriesOnly)
{
    ASSERT_TRUE(app->OpenProgressList());
    auto rows = ChildrenOf(ListOf(Head(), "ProgressList"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Second(rows[0]), "No Background Tasks");

    LogMessage(LogNote, "only a message", "");
    ASSERT_TRUE(app->OpenProgressList());
    EXPECT_TRUE(ChildrenOf(ListOf(Head(), "ProgressList")).empty());

    ProgressEntry* none = nullptr;
    ProgressEntry* most = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&none, "Empty", 0, 5, 0, false));
    ASSERT_TRUE(ProgressEntry::Start(&most, "Three of four", 4, 77, 0, false));
    most->current = 3;
    ASSERT_TRUE(app->OpenProgressList());
    rows = ChildrenOf(ListOf(Head(), "ProgressList"));
    ASSERT_EQ(rows.size(), 2u);
    auto* first = dynamic_cast<ProgressListContent*>(rows[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->name.GetText()), "Three of four");
    EXPECT_EQ(first->entry, most);
    EXPECT_EQ(first->id, 77);
    EXPECT_EQ(Second(first), "75");
    EXPECT_EQ(Second(rows[1]), "0");
    const std::string time = TimeOf(most->time);
    EXPECT_EQ(std::string(first->startTime.GetText()), time.substr(time.size() - 8));
    ProgressEntry::Finish(&none);
    ProgressEntry::Finish(&most);
}

TEST_F(InfoPanels, LicenceReaderShowsTheFileOrStaysEmpty)
{
    TestSupport::TempFolder folder;
    const String savedFolder(AppFolder().GetText());
    SetAppFolder(folder.Slash().c_str());
    auto reader = [this]() -> TextReaderControl* {
        EXPECT_TRUE(app->OpenEulaPanel());
        Panel* popup = LastPopup();
        EXPECT_TRUE(popup && std::string(popup->name.GetText()) == "EulaPanel");
        if (popup) {
            EXPECT_EQ(popup->sizeSpec, (20 << 8) + 12);
        }
        auto* r = popup ? dynamic_cast<TextReaderControl*>(popup->FindByName("EulaTextReader")) : nullptr;
        if (r)
            r->LoadAll();
        return r;
    };
    const std::string path = folder.Slash() + "license.txt";
    // Missing: empty, and nothing reported.
    TextReaderControl* r = reader();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->text.empty());
    EXPECT_TRUE(LoggedTitles().empty());

    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "End user terms\nSecond line\n";
    r = reader();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->text.find("End user terms"), std::string::npos);
    EXPECT_NE(r->text.find("Second line"), std::string::npos);

    // Binary and huge files open without harm.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4 * 1024 * 1024; ++i)
            out.put(char(i * 131 % 256));
    }
    r = reader();
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->ParagraphCount(), 1);
    app->Draw(nullptr);
    SetAppFolder(savedFolder.GetText());
}

TEST_F(InfoPanels, HelpPanelHasTenTopicsThatExpand)
{
    ASSERT_TRUE(app->OpenHelpPanel());
    EXPECT_EQ(std::string(Head()->name.GetText()), "Help panel");
    // The close button shares the name "Help" with the list.
    Panel* list = dynamic_cast<Panel*>(ChildrenOf(Head()).at(1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list->name.GetText()), "Help");
    EXPECT_EQ(NamesOf(list), (std::vector<std::string> {"Menu", "Project", "Layers", "Settings", "View", "Info",
                                 "Survey", "Stakeout", "CoGo", "GIS"}));
    for (Control* c : ChildrenOf(list)) {
        auto* row = dynamic_cast<Accordion*>(c);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->expandable);
        EXPECT_EQ(row->secondIcon, 28);
        EXPECT_EQ(row->expandedSize, std::string(c->name.GetText()) == "Project" ? 3 : 2);
    }
    EXPECT_EQ(Second(ChildrenOf(list)[0]), "To show/hide the main menu please press the Ravolin button");
}

TEST_F(InfoPanels, ApplicationPanelShowsTheUpdateStateOfTheMessageList)
{
    ASSERT_TRUE(app->OpenFeatureList());
    Panel* list = ListOf(Head(), "ApplicationList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(NamesOf(list), (std::vector<std::string> {"Version", "Current UTC time", "Author", "Credits",
                                 "What is new?", "Update"}));
    EXPECT_EQ(Second(list->FindByName("Version")), std::string("Ravolin " RAVOLIN_PROJECT_VERSION " (") + GetBuildDate(true) + ")");
    // No check has answered: nothing is claimed.
    EXPECT_EQ(Second(list->FindByName("Update")), "Not checked");
    SetUpdateCheck(UpdateCheck::UpToDate);
    ASSERT_TRUE(app->OpenFeatureList());
    list = ListOf(Head(), "ApplicationList");
    EXPECT_EQ(Second(list->FindByName("Update")), "You're up to date");
    SetUpdateCheck(UpdateCheck::NotChecked);
    auto* link = dynamic_cast<Button*>(list->FindByName("What is new?"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(std::string(link->secondText.GetText()), "Changelog");

    LogMessage(LogNote, "new ravolin version is AVAILABLE.", "");
    LogMessage(LogNote, "later", "");
    ASSERT_TRUE(app->OpenFeatureList());
    list = ListOf(Head(), "ApplicationList");
    EXPECT_EQ(NamesOf(list), (std::vector<std::string> {"Version", "Current UTC time", "Author", "Credits",
                                 "Update Needed"}));
    auto* update = dynamic_cast<UpdateAppButton*>(list->FindByName("Update Needed"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->id, 79);
    EXPECT_EQ(std::string(update->secondText.GetText()), "Click here to update the software");
}

std::string DateU()
{
    FILE* p = popen("date -u '+%Y/%m/%d %H:%M'", "r");
    char line[64] = {};
    if (p) {
        if (!fgets(line, sizeof line, p))
            line[0] = 0;
        pclose(p);
    }
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

TEST_F(InfoPanels, UtcRowMatchesTheSystemsUtcClockAtEveryDraw)
{
    const int savedOrder = DateOrder();
    const char savedSeparator = DateSeparator();
    SetDateOrder(0);
    SetDateSeparator('/');
    ASSERT_TRUE(app->OpenFeatureList());
    auto* row = dynamic_cast<App::UtcContent*>(Head()->FindByName("Current UTC time"));
    ASSERT_NE(row, nullptr);
    std::string shown, before, after;
    // A minute may turn between the two readings; then once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        before = DateU();
        row->detailText.Clear();
        row->Draw(nullptr);
        shown = row->detailText.GetText();
        after = DateU();
        if (before == after)
            break;
    }
    EXPECT_EQ(shown, after);
    EXPECT_EQ(shown.size(), 16u);
    String fixed;
    FormatUtcRow(1713176553.0, fixed); // 2024-04-15 10:22:33 UTC
    EXPECT_EQ(std::string(fixed.GetText()), "2024/04/15 10:22");
    SetDateOrder(2);
    SetDateSeparator('.');
    FormatUtcRow(1713176553.0, fixed);
    EXPECT_EQ(std::string(fixed.GetText()), "15.04.2024 10:22");
    SetDateOrder(savedOrder);
    SetDateSeparator(savedSeparator);
}

} // namespace

namespace {

TEST_F(InfoPanels, MenuEntriesOpenTheSoftwareHelpAndTestPanels)
{
    setenv("RAVOLIN_DEVELOPER_MENU", "1", 1);
    ASSERT_TRUE(app->BuildMenuPanel());
    unsetenv("RAVOLIN_DEVELOPER_MENU");
    Panel* sub = dynamic_cast<Panel*>(app->leftPanel->FindByName("MenuSubPanel"));
    ASSERT_NE(sub, nullptr);
    auto names = NamesOf(sub);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
        (std::vector<std::string> {"Exit", "Help", "Test"}));
    const struct {
        const char* entry;
        const char* opens;
    } cases[] = {{"Software", "SoftwarePanel"}, {"Help", "Help panel"}, {"Test", "Test panel"}};
    for (const auto& c : cases) {
        Control* entry = sub->FindByName(c.entry);
        ASSERT_NE(entry, nullptr) << c.entry;
        EXPECT_TRUE(entry->Click(0, 0)) << c.entry;
        EXPECT_EQ(std::string(Head()->name.GetText()), c.opens) << c.entry;
    }
}

} // namespace
