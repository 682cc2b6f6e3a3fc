// Separators, accordions, title bars, the question box and the progress rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/FontTestUtil.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "support/RecordingCore.h"
#include "ui/controls/UiState.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/surface/LogContents.h"
#include "ui/surface/Surface.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        WindowVisible() = 1;
        ReleaseBusyFlag();
        FocusControl() = nullptr;
        ASSERT_TRUE(root.Resize(600, 400, nullptr, 0.2));
    }
    void TearDown() override { FocusControl() = nullptr; }

    Panel* NewHost(const char* name)
    {
        return root.AddPanel(new Panel, 0, name, 100, true, false, false);
    }

    RecordingCore core;
    Surface root;
};

bool IsHidden(const Control* c)
{
    return (c->flags & ControlFlag::Hidden) != 0;
}

TEST_F(Widgets, SeparatorFoldsUpToTheNextCollapsibleSeparator)
{
    Panel* host = NewHost("Host");
    SeparatorButton* first = new SeparatorButton;
    host->Add(first, 0, "Geographic", 1);
    Control* a = host->Add(new Control, 0, "A", 1);
    SeparatorButton* plain = new SeparatorButton;
    plain->collapsible = 0;
    host->Add(plain, 0, "Plain", 1);
    Control* b = host->Add(new Control, 0, "B", 1);
    b->flags |= ControlFlag::Hidden; // hidden on its own
    SeparatorButton* second = new SeparatorButton;
    host->Add(second, 0, "Precision", 1);
    Control* c = host->Add(new Control, 0, "C", 1);

    EXPECT_TRUE(first->Click(0, 0));
    EXPECT_EQ(first->expanded, 0);
    EXPECT_TRUE(IsHidden(a));
    EXPECT_TRUE(IsHidden(plain));
    EXPECT_FALSE(IsHidden(b)); // toggled, not forced
    EXPECT_FALSE(IsHidden(second));
    EXPECT_FALSE(IsHidden(c));

    EXPECT_TRUE(first->Click(0, 0));
    EXPECT_FALSE(IsHidden(a));
    EXPECT_FALSE(IsHidden(plain));
    EXPECT_TRUE(IsHidden(b));

    EXPECT_FALSE(plain->Click(0, 0));
    // A separator with nothing after it still toggles but reports false.
    SeparatorButton* lone = new SeparatorButton;
    host->Add(lone, 0, "Lone", 1);
    EXPECT_FALSE(lone->Click(0, 0));
    EXPECT_EQ(lone->expanded, 0);
}

// Frames recorded by TracingHost; kept outside it because a host may be
// destroyed by the click it records.
std::vector<std::string> g_frames;

// A host that records the call-trace frame it is laid out or destroyed
// under: the scope of the click that asked for it.
class TracingHost : public Panel {
public:
    bool Layout() override
    {
        Record();
        return Panel::Layout();
    }
    bool Destroy(bool redraw, bool relayout) override
    {
        Record();
        return Panel::Destroy(redraw, relayout);
    }
    static void Record()
    {
        CallTrace probe("probe");
        const int slot = probe.GetSlot();
        const int depth = CallTrace::GetDepth(slot);
        // The probe is the top frame (at index depth); below it, the caller's.
        if (slot >= 0 && depth >= 1 && CallTrace::GetFrame(slot, depth - 1))
            g_frames.push_back(CallTrace::GetFrame(slot, depth - 1));
    }
};

TEST_F(Widgets, ClicksRunInTheirCallTraceScopes)
{
    TracingHost* host = new TracingHost;
    root.AddPanel(host, 0, "Host", 100, true, false, false);
    SeparatorButton* separator = new SeparatorButton;
    host->Add(separator, 0, "Section", 1);
    host->Add(new Control, 0, "A", 1);
    Accordion* accordion = new Accordion;
    host->Add(accordion, 0, "One", 1);
    LogBaseContent* message = new LogBaseContent;
    host->Add(message, 12, "Note", 8);

    struct Case {
        Control* control;
        const char* scope;
    } cases[] = {
        { separator, "SeparatorButton::Click" },
        { accordion, "Accordion::Click" },
        { message, "LogBaseContent::Click" }, // destroys the host last
    };
    for (const Case& c : cases) {
        g_frames.clear();
        c.control->Click(0, 0);
        ASSERT_FALSE(g_frames.empty()) << c.scope;
        EXPECT_EQ(g_frames.front(), c.scope);
    }
}

TEST_F(Widgets, OpeningAnAccordionClosesTheOthers)
{
    Panel* host = NewHost("Host");
    Accordion* one = new Accordion;
    Accordion* two = new Accordion;
    two->expandedSize = 3;
    host->Add(one, 0, "One", 1);
    host->Add(two, 0, "Two", 1);
    EXPECT_TRUE(one->Click(0, 0));
    EXPECT_EQ(one->sizeSpec, 2);
    EXPECT_TRUE(two->Click(0, 0));
    EXPECT_EQ(one->sizeSpec, 1);
    EXPECT_EQ(two->sizeSpec, 3);
    EXPECT_TRUE(two->Click(0, 0));
    EXPECT_EQ(two->sizeSpec, 1);
    two->expandable = 0;
    EXPECT_FALSE(two->Click(0, 0));
}

TEST_F(Widgets, AccordionPanelOpensToItsContentUpToTheMaximum)
{
    struct Case {
        std::vector<int> sizes;
        int opened;
    } cases[] = {{{1, 2, 3}, 7}, {{4, 4, 4}, 9}};
    for (const Case& k : cases) {
        Panel* host = NewHost("Host");
        AccordionPanel* other = new AccordionPanel;
        host->Add(other, 0, nullptr, 5);
        AccordionPanel* panel = new AccordionPanel;
        host->Add(panel, 0, nullptr, 1);
        for (int size : k.sizes)
            panel->Add(new Control, 0, "Row", size);
        EXPECT_EQ(panel->header->next, panel->subPanel);
        EXPECT_EQ(panel->subPanel->firstChild->sizeSpec, k.sizes[0]);
        EXPECT_TRUE(panel->header->Click(0, 0));
        EXPECT_EQ(panel->sizeSpec, k.opened);
        EXPECT_EQ(other->sizeSpec, 1);
        panel->header->Click(0, 0);
        EXPECT_EQ(panel->sizeSpec, 1);
        host->Destroy(false, false);
    }
}

TEST_F(Widgets, CloseButtonHomeSquareAndClose)
{
    struct Case {
        int home, w, h, x;
        bool result;
        bool invokes;
        bool closes;
    } cases[] = {
        {1, 300, 100, 250, true, true, false},
        {1, 150, 100, 120, false, false, false},
        {1, 300, 100, 50, true, false, true},
        {0, 300, 100, 250, true, false, true},
    };
    for (const Case& k : cases) {
        core.Clear();
        Panel* host = NewHost("ClosingHost");
        CloseButton* button = new CloseButton(1, 0, k.home);
        host->Add(button, 18, "Layers", 1);
        EXPECT_TRUE(button->flags & ControlFlag::TranslateName);
        EXPECT_FALSE(button->flags & ControlFlag::TranslateText);
        button->width = k.w;
        button->height = k.h;
        EXPECT_EQ(button->Click(k.x, 10), k.result) << k.w << " " << k.x;
        const std::vector<int> expected = k.invokes ? std::vector<int> {1, 5} : std::vector<int> {};
        EXPECT_EQ(core.FirstArguments("Invoke"), expected);
        bool closed = root.FindByName("ClosingHost") == nullptr;
        EXPECT_EQ(closed, k.closes) << k.home << " " << k.x;
        if (!closed)
            host->Destroy(false, false);
    }
}

TEST_F(Widgets, SaveCancelHeaderThirds)
{
    class Header : public SaveCancelHeaderButton {
    public:
        bool PressSave() override { return ++saves, true; }
        int saves = 0;
    };
    Panel* host = NewHost("EditHost");
    Header* header = new Header;
    host->Add(header, 0, "Edit", 1);
    header->width = 300;
    header->height = 60;
    struct Case {
        int cancelIcon, x, part;
    } cases[] = {{18, 99, 1}, {18, 201, 2}, {18, 150, 0}, {0, 99, 0}, {18, 100, 0}, {18, 200, 0}};
    for (const Case& k : cases) {
        header->cancelIcon = k.cancelIcon;
        EXPECT_FALSE(header->Press(k.x, 5));
        EXPECT_EQ(header->pressedPart, k.part) << k.x;
        EXPECT_TRUE(header->Draw(nullptr));
        header->Release(k.x, 5);
        EXPECT_EQ(header->pressedPart, 0);
    }
    header->cancelIcon = 18;
    EXPECT_TRUE(header->Click(250, 5));
    EXPECT_EQ(header->saves, 1);
    header->saveEnabled = 0x100; // only the low byte counts
    EXPECT_FALSE(header->Click(250, 5));
    EXPECT_FALSE(header->Click(150, 5));
    EXPECT_TRUE(header->Click(10, 5)); // cancel closes the panel
    EXPECT_EQ(root.FindByName("EditHost"), nullptr);
}

class Question : public ConfirmPanel {
public:
    bool PressOk() override { return ++oks, okAnswer; }
    bool PressCancel() override { return ++cancels, cancelAnswer; }
    int oks = 0;
    int cancels = 0;
    bool okAnswer = true;
    bool cancelAnswer = true;
};

TEST_F(Widgets, ConfirmPanelClosesWhenItsOperationAgrees)
{
    auto open = [&](ConfirmPanel* box) {
        box->name.Set("Question");
        EXPECT_EQ(box->Build("Delete?", "The record goes.", 85, 9, 18), 2);
        root.Open(box, ControlFlag::Popup, 6, 2, 0, 0);
    };
    auto button = [&](const char* name) { return root.FindByName(name); };
    auto isOpen = [&] { return root.FindByName("Question") != nullptr; };

    ConfirmPanel* plain = new ConfirmPanel;
    open(plain);
    EXPECT_FALSE(button("OK")->Click(0, 0));
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(button("Cancel")->Click(0, 0));
    EXPECT_FALSE(isOpen());

    Question* refusing = new Question;
    refusing->okAnswer = false;
    refusing->cancelAnswer = false;
    open(refusing);
    EXPECT_FALSE(button("OK")->Click(0, 0));
    EXPECT_FALSE(button("Cancel")->Click(0, 0));
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(refusing->oks, 1);
    // The header closes even when PressCancel says no.
    refusing->title.Set("Changed title");
    Control* header = dynamic_cast<Panel*>(button("HeaderPanel"))->firstChild;
    header->Draw(nullptr);
    EXPECT_STREQ(header->name.GetText(), "Changed title");
    EXPECT_EQ(header->id, 85);
    EXPECT_TRUE(header->Click(0, 0));
    EXPECT_FALSE(isOpen());

    Question* agreeing = new Question;
    agreeing->SetButtonTexts("Yes", "No");
    open(agreeing);
    ASSERT_NE(button("Yes"), nullptr);
    EXPECT_TRUE(button("Yes")->Click(0, 0));
    EXPECT_FALSE(isOpen());
}

// A box's own rows stand between the header and the buttons and count in
// the rows Build answers.
class ListQuestion : public ConfirmPanel {
public:
    int BuildRows() override
    {
        AddPanel(new Panel, 0, "ListPanel", 3, true, false, true);
        return 3;
    }
};

TEST_F(Widgets, ConfirmPanelRowsOfItsOwnSitBetweenHeaderAndButtons)
{
    ListQuestion* box = new ListQuestion;
    EXPECT_EQ(box->Build("Change?", "These go.", 76, 9, 18), 5);
    std::vector<std::string> order;
    for (Control* c = box->firstChild; c; c = c->next)
        order.push_back(c->name.GetText() ? c->name.GetText() : "");
    EXPECT_EQ(order, (std::vector<std::string>{"HeaderPanel", "ListPanel", "OkCancelPanel"}));
    delete box;
}

class ProgressRows : public Widgets {
protected:
    // Draws the row alone at the canvas origin.
    void DrawRow(Content& row, int w, int h)
    {
        row.width = w;
        row.height = h;
        root.canvas.ResetClip();
        root.canvas.FillRect(0, 0, root.canvas.width, root.canvas.height, 0xFFFFFFFF);
        ASSERT_TRUE(row.Draw(&root.canvas));
    }
    uint32_t At(int x, int y) { return root.canvas.RowPixels(y)[x]; }

    // Track start, length, middle row of the bar of a pop-up row.
    void Track(int w, int h, int& start, int& length, int& midY)
    {
        const Canvas& c = root.canvas;
        const int S = c.spacing;
        const int m = BoxMargin(c);
        const int W = w - 2 * m, H = h - 2 * m;
        const int x0 = m + S, H2 = H - 3 * S, E = (7 * H - 21 * S) / 10;
        const int C = x0 + E, D = W - 2 * S - E;
        start = C + 8 * S;
        length = D - 20 * S;
        midY = x0 + S + H2 / 2 + (H2 / 3 + S) / 2;
    }
};

TEST_F(ProgressRows, CountedBarFillsItsShare)
{
    ProgressEntry entry;
    entry.mode = 0;
    ProgressBaseContent row;
    row.entry = &entry;
    row.detailText.Set("45");
    DrawRow(row, 500, 120);
    int start, length, midY;
    Track(500, 120, start, length, midY);
    const int fill = int(45.0 / 100 * length);
    EXPECT_EQ(At(start + fill - 2, midY), root.canvas.colorSlots[6] | 0xFF000000);
    EXPECT_EQ(At(start + fill + 2, midY), root.canvas.colorSlots[9] | 0xFF000000);
}

TEST_F(ProgressRows, RunningIndicatorWrapsItsBlock)
{
    ProgressEntry entry;
    entry.mode = 1;
    ProgressBaseContent row;
    row.entry = &entry;
    int start, length, midY;
    Track(500, 120, start, length, midY);
    const uint32_t bar = root.canvas.colorSlots[6] | 0xFF000000;
    const uint32_t track = root.canvas.colorSlots[9] | 0xFF000000;

    row.detailText.Set("35");
    DrawRow(row, 500, 120);
    const int end35 = int(0.35 * length);
    const int block = int(0.3 * length);
    EXPECT_EQ(At(start + end35 - 2, midY), bar);
    EXPECT_EQ(At(start + end35 - block + 2, midY), bar);
    EXPECT_EQ(At(start + end35 - block - 3, midY), track);
    EXPECT_TRUE(entry.drawing);

    row.detailText.Set("5");
    DrawRow(row, 500, 120);
    const int tail = int((0.3 - 0.05) * length);
    EXPECT_EQ(At(start + 2, midY), bar);
    EXPECT_EQ(At(start + int(0.05 * length) + 3, midY), track);
    EXPECT_EQ(At(start + length - tail + 2, midY), bar);
    EXPECT_EQ(At(start + length - tail - 3, midY), track);
}

TEST_F(ProgressRows, ClickingAPopupRowDismissesItsEntry)
{
    ProgressEntry entry;
    entry.mode = 2;
    entry.unread = true;
    Panel* popup = new Panel;
    popup->name.Set("ProgressMessagePanel");
    ProgressBaseContent* row = new ProgressBaseContent;
    row->entry = &entry;
    popup->Add(row, 38, "Open", 8);
    root.Open(popup, ControlFlag::Popup, 8, 1, 0, 0);
    EXPECT_TRUE(row->Click(0, 0));
    EXPECT_FALSE(entry.unread);
    EXPECT_EQ(root.FindByName("ProgressMessagePanel"), nullptr);

    ProgressListContent listRow;
    EXPECT_TRUE(listRow.Click(0, 0));
    ProgressBaseContent orphan;
    EXPECT_FALSE(orphan.Click(0, 0));
}

} // namespace
