#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/canvas/Canvas.h"
#include "ui/controls/Button.h"

// A scrollable reader for long texts (change logs, reports). The text is cut
// into paragraphs once; only the paragraphs on screen are wrapped, so a
// large log opens and scrolls without wrapping all of it.
class TextReaderControl : public Control {
public:
    TextReaderControl();
    ~TextReaderControl() override;

    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Drag(int x, int y, int dx, int dy) override;
    bool Zoom(int x, int y, double factor, int extra) override;
    bool Release(int x, int y) override;

    // The divisor of the base size that gives the line height (callers pass 4).
    void SetText(const char* newText, int newSizeDivisor);
    // Appends the file's lines; bytes that are not UTF-8 show as '?', NUL
    // bytes as blanks. False, with the text unchanged, when it cannot be read.
    // Only the file's beginning is read at once; the rest follows as the
    // reader moves towards it, so the first screen costs the same for any
    // size.
    bool LoadText(const char* path);
    // Reads what is left of a loaded file.
    void LoadAll();
    bool Loading() const { return pending != nullptr; }

    // Thumb top in pixels for the current position.
    int ThumbTop() const;
    // Moves the first shown line by count wrapped lines (back when negative),
    // kept within the text; needs a draw first for the wrap width.
    void ScrollLines(int count);
    void ScrollToEnd();
    // Index of the paragraph and of the wrapped line in it shown first.
    int FirstParagraph() const { return firstParagraph; }
    int FirstSubLine() const { return firstSubLine; }
    // Of the whole text: finishes loading first.
    int ParagraphCount();

    uint8_t thumbDrag = 0;
    int pressY = 0;
    int pressFirstLine = 0;
    int sizeDivisor = 4;
    int lineHeight = 0;
    int visibleLines = 0;
    int wrapWidth = 0;
    // The first shown paragraph; the thumb's position follows it.
    int firstLine = 0;
    std::string text;

private:
    struct Wrapped {
        int paragraph = -1;
        int width = 0;
        Array<TextLine> lines;
    };
    struct PendingFile;
    void IndexParagraphs();
    // Indexes the paragraphs from a byte of the text to its end.
    void IndexFrom(int64_t start);
    // Reads and indexes about budget more bytes of the file; false when
    // nothing is left.
    bool LoadMore(int64_t budget);
    // Loads until count paragraphs follow the first shown one, or the end.
    void LoadAhead(int count);
    // The wrapped lines of a paragraph at the current wrap width (cached).
    const Array<TextLine>& LinesOf(int paragraph);
    void ClampToEnd();
    void StepForward(int& paragraph, int& sub, int count);
    void StepBack(int& paragraph, int& sub, int count);

    std::vector<int64_t> paragraphs; // start byte of each
    std::unique_ptr<PendingFile> pending; // the unread rest of a loaded file
    Canvas* lastCanvas = nullptr; // measuring canvas of the last draw; not owned
    int textWidth = 0; // 24.8
    int textSize = 0; // 24.8
    int firstParagraph = 0;
    int firstSubLine = 0;
    int pressSubLine = 0;
    Wrapped cache[8];
    int cacheNext = 0;
};

// A text on a translucent yellow band one base unit high.
class PanelTextControl : public Control {
public:
    explicit PanelTextControl(const char* newText = nullptr);
    bool Draw(Canvas* canvas) override;

    String text;
};

// A caption on a filled box.
class LabelContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
};

// A rounded, translucent tip: icon, title and explanation.
class ToolTipContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
};
