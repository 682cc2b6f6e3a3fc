// The long-text reader and the text tiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "gfx/CanvasTestUtil.h"
#include "ControlHarness.h"
#include "gfx/FontTestUtil.h"
#include "ui/widgets/TextDisplays.h"

namespace {

constexpr int B = 64;

std::string NumberedLines(int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "Line " + std::to_string(i) + "\n";
    return text;
}

// A reader in a harness, one line being B / 4 = 16 pixels.
struct Reader {
    explicit Reader(int h)
        : root(300, h, B)
    {
        UseShippedFonts();
        reader = static_cast<TextReaderControl*>(root.Add(new TextReaderControl, 0, "Reader", 100));
    }
    HarnessRoot root;
    TextReaderControl* reader;
};

TEST(TextReader, AllLinesFittingNeverScrollAndTheThumbStaysOnTop)
{
    // Height 2S + 5 lines: exactly five fit. Also no lines at all.
    for (int lines : { 5, 0 }) {
        Reader r(2 * (B / 20) + 5 * (B / 4));
        r.reader->SetText(NumberedLines(lines).c_str(), 4);
        r.root.Frame();
        EXPECT_EQ(r.reader->visibleLines, 5);
        EXPECT_EQ(r.reader->ThumbTop(), 0);
        r.reader->Press(10, 10);
        EXPECT_TRUE(r.reader->Drag(10, 200, 0, 190));
        EXPECT_TRUE(r.reader->Drag(10, -200, 0, -390));
        EXPECT_TRUE(r.reader->Zoom(0, 0, 0.5, 0));
        EXPECT_EQ(r.reader->FirstParagraph(), 0);
        EXPECT_EQ(r.reader->firstLine, 0);
    }
}

TEST(TextReader, BodyDragFollowsTheFingerAndWheelMovesAQuarterPage)
{
    Reader r(200);
    r.reader->SetText(NumberedLines(100).c_str(), 4);
    r.root.Frame();
    const int page = r.reader->visibleLines;
    ASSERT_GT(page, 4);
    r.reader->Zoom(0, 0, 0.8, 0); // wheel down
    EXPECT_EQ(r.reader->FirstParagraph(), page / 4);
    r.reader->Zoom(0, 0, 1.25, 0);
    r.reader->Zoom(0, 0, 1.25, 0);
    EXPECT_EQ(r.reader->FirstParagraph(), 0);

    r.reader->ScrollLines(10);
    r.reader->Press(50, 100);
    r.reader->Drag(50, 100 + 3 * 16, 0, 48); // finger down: text back three lines
    EXPECT_EQ(r.reader->FirstParagraph(), 7);
    r.reader->Drag(50, 100 + 30 * 16, 0, 0);
    EXPECT_EQ(r.reader->FirstParagraph(), 0);
    r.reader->Drag(50, 100 - 500 * 16, 0, 0); // far up: the last page
    EXPECT_EQ(r.reader->FirstParagraph(), 100 - page);
    r.reader->Release(0, 0);
}

TEST(TextReader, ThumbGrabAndDragToTheBottomShowsTheLastPage)
{
    Reader r(200);
    r.reader->SetText(NumberedLines(60).c_str(), 4);
    r.root.Frame();
    const int width = r.reader->width;
    EXPECT_FALSE(r.reader->Press(width - 4, 8));
    EXPECT_EQ(r.reader->thumbDrag, 1);
    r.reader->Drag(width - 4, 1000, 0, 0);
    EXPECT_EQ(r.reader->FirstParagraph(), 60 - r.reader->visibleLines);
    r.reader->Release(0, 0);
    EXPECT_EQ(r.reader->thumbDrag, 0);
    // A press away from the thumb does not grab it.
    r.reader->Press(10, 8);
    EXPECT_EQ(r.reader->thumbDrag, 0);
}

// Wrapped lines of the first paragraph, counted by scrolling through them.
int LinesOfFirstParagraph(TextReaderControl& reader)
{
    reader.ScrollLines(-100000);
    int n = 1;
    while (n < 1000) {
        reader.ScrollLines(1);
        if (reader.FirstParagraph() != 0)
            return n;
        ++n;
    }
    return n;
}

TEST(TextReader, LongLinesWrapAndReWrapWhenTheWidthChanges)
{
    Reader r(2 * (B / 20) + 3 * (B / 4));
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "word" + std::to_string(i) + " ";
    r.reader->SetText((words + "\n" + NumberedLines(10)).c_str(), 4);
    r.root.Frame();
    const int wide = LinesOfFirstParagraph(*r.reader);
    EXPECT_GT(wide, 3);
    r.reader->width = 150;
    r.reader->Draw(&r.root.canvas);
    const int narrow = LinesOfFirstParagraph(*r.reader);
    EXPECT_GT(narrow, wide);
}

TEST(TextReader, BrokenFilesAreShownSensibly)
{
    const std::string path = ::testing::TempDir() + "reader_bad.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "ok \xC3\xA9 caf\xE9 \xF0\x28 end" << '\0' << "after nul\r\n";
        out << std::string(10 * 1024 * 1024, 'x') << "\n";
        out << "last";
    }
    Reader r(200);
    ASSERT_TRUE(r.reader->LoadText(path.c_str()));
    const std::string& t = r.reader->text;
    EXPECT_EQ(t.substr(0, 28), "ok \xC3\xA9 caf? ?( end after nul\n");
    // The 10 MB line is cut into pieces, each wrapped on its own.
    EXPECT_GT(r.reader->ParagraphCount(), 100);
    r.root.Frame();
    r.reader->ScrollToEnd();
    r.root.Frame();
    EXPECT_EQ(t.substr(t.size() - 5), "last\n");

    const std::string before = r.reader->text;
    EXPECT_FALSE(r.reader->LoadText((path + ".missing").c_str()));
    EXPECT_EQ(r.reader->text, before);
    std::remove(path.c_str());
}

TEST(TextGolden, ReaderAndTiles)
{
    UseShippedFonts();
    HarnessRoot root(320, 6 * B, B);
    TextReaderControl* reader
        = static_cast<TextReaderControl*>(root.Add(new TextReaderControl, 0, "Reader", 3));
    reader->SetText(
        "Changes\n\nThe reader wraps long lines lazily, only where they are shown on the screen.\n"
        "Second paragraph.\nThird.\nFourth.\nFifth.\nSixth.\nSeventh.\nEighth.\nNinth.\nTenth.\nEleventh.\n",
        4);
    root.Add(new PanelTextControl("Tip of the day"), 0, "Band", 1);
    Content* label = static_cast<Content*>(root.Add(new LabelContent, 0, "Caption", 1));
    (void)label;
    Content* tip = static_cast<Content*>(root.Add(new ToolTipContent, 20, "Measure", 1));
    tip->detailText.Set("Tap two points on the map.");
    root.Frame();
    reader->ScrollLines(2);
    root.Frame();
    DumpPng(root.canvas, "widgets_text");
    EXPECT_EQ(CompareGolden(root.canvas, "widgets_text"), "");
}

} // namespace

namespace {

// A file read piece by piece reads as the same text as all of it at once,
// with characters, line ends and long lines across the piece borders.
TEST(TextReader, PiecewiseLoadingGivesTheWholeText)
{
    const std::string path = ::testing::TempDir() + "reader_pieces.txt";
    std::string content = "\xEF\xBB\xBF";
    for (int i = 0; content.size() < 9u * 1024 * 1024; ++i) {
        content += "line " + std::to_string(i) + " \xC5\x91\xE2\x82\xAC\xF0\x9F\x8C\xB2 \xFF";
        content += i % 50 == 49 ? std::string(20000, 'y') : std::string(i % 7, 'z');
        content += i % 3 ? "\r\n" : "\n";
    }
    std::ofstream(path, std::ios::binary) << content;
    Reader r(200);
    ASSERT_TRUE(r.reader->LoadText(path.c_str()));
    EXPECT_TRUE(r.reader->Loading()) << "a large file is read as it is needed";
    r.root.Frame();
    EXPECT_EQ(r.reader->FirstParagraph(), 0);
    r.reader->ScrollLines(40);
    EXPECT_GT(r.reader->FirstParagraph(), 0);
    r.reader->ScrollToEnd();
    EXPECT_FALSE(r.reader->Loading());

    Reader whole(200);
    whole.reader->SetText(content.substr(3).c_str(), 4);
    EXPECT_EQ(r.reader->text, whole.reader->text);
    EXPECT_EQ(r.reader->ParagraphCount(), whole.reader->ParagraphCount());
    std::remove(path.c_str());
}

} // namespace
