#pragma once

#include <climits>
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/String.h"
#include "gfx/canvas/CanvasTextCache.h"
#include "gfx/canvas/Font.h"
#include "gfx/canvas/LabelMask.h"
#include "gfx/canvas/Rasteriser.h"
#include "gfx/canvas/StyleSettings.h"
#include "gfx/canvas/TextStyle.h"
#include "gfx/canvas/ViewTransform.h"

// One point of a canvas path, 24.8 fixed point relative to the canvas origin.
enum PathPointKind : int {
    PathMove = 0,  // starts a sub-path
    PathLine = 1,
    PathCurve = 2, // produced by flattening a curve; drawn like a line point
};

struct PathPoint {
    int x;
    int y;
    int kind;
};

struct ClipState {
    int clipXMin;
    int clipYMin;
    int clipXMax;
    int clipYMax;
    int originX;
    int originY;
    int centreX;
    int centreY;
    int clipValid;
};

// One laid-out line of a text: width in 24.8, byte range in the text.
struct TextLine {
    int width;
    int start;
    int length;
};

// A queued map label: box in 24.8 (h is also the text size), flags 1
// background box, 2 halo, 4 outline; second is the box and halo colour.
struct TextLabel {
    String text;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    uint32_t colour = 0xFF000000;
    int flags = 0;
    uint32_t second = 0xFF000000;
};

// Font families by index; their files are "<family>.ttf" in the program
// folder, opened as font id 100 + index.
constexpr int kFontFamilyCount = 10;
constexpr int kDefaultFontFamily = 7;
extern const char* const FontFamilyNames[kFontFamilyCount];
// The file of a family: "<family>.ttf" in the program folder, or OpenSans
// there when the family has no file of its own.
String FontFilePath(const char* family);

// Box styles of DrawControlBox.
enum BoxStyle : int {
    BoxFlat = 0,
    BoxBands = 1,
    BoxGradient = 2,
    BoxBlock = 3,
    BoxOutlined = 4,
    BoxRounded = 5,
};
constexpr int kThemeCount = 11;
constexpr int kColorSlotCount = 256;

// Fill types: 0 nothing, 1 solid, 2..63 a 16 x 16 two-colour pattern, any
// other value solid.
constexpr int kFillTypeCount = 64;
// Line types: 0 nothing, 1 solid, 2..19 dashed, 20 cased, 21 arrow at the
// end, 22 arrows at both ends, 23..29 decorated; above 29 plain.
constexpr int kLineTypeCount = 30;

// Rows 0..15 from the top; bit 15 is the left-most column.
extern const uint16_t PatternTable[kFillTypeCount][16];
// Per line type 0..19: dashes (> 0) and gaps (< 0) in half-widths, ending at 0.
extern const int16_t DashTable[20][9];

struct CanvasBatch;
class CanvasBandPool;

// The one drawing context: a 32-bit BGRA pixel buffer stored bottom-up, with
// a clip rectangle, a movable origin and a clip stack; paths are rasterised
// with exact-area anti-aliasing. Every operation clips before it touches a
// pixel, so nothing is ever written outside the buffer.
class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Buffer and clip.
    bool SetSize(int width, int height, uint32_t* pixels = nullptr);
    bool PushClip(int x, int y, int w, int h);
    void PopClip();
    void ResetClip();
    // Address of absolute row y (0 at the top).
    uint32_t* RowPixels(int y) const
    {
        return reinterpret_cast<uint32_t*>(pixels + (int64_t)(height - 1 - y) * stride);
    }

    // Direct drawing, whole pixels relative to the origin; colours 0xAARRGGBB.
    void BlendSpan(int row, int x0, int x1, int coverage, uint32_t colour);
    // True while paths are recorded for the bands (BlendSpan draws them first).
    bool Batching() const { return batch != nullptr; }
    bool FillRect(int x, int y, int w, int h, uint32_t colour);
    bool FrameRect(int x, int y, int w, int h, uint32_t fill, uint32_t border);
    bool FillGradient(int x, int y, int w, int h, uint32_t top, uint32_t bottom, int inset);
    bool Blit(int x, int y, const Canvas& source);
    bool DrawImage(int x, int y, int w, int h, const uint32_t* image, int srcW, int srcH);

    // Paths: 24.8 fixed point relative to the origin.
    // Inline: glyph outlines add a point every few instructions.
    bool AddPathPoint(int x, int y, int kind)
    {
        if (pathConsumed) {
            path.SetCount(0);
            pathConsumed = false;
        }
        if (!path.Add(PathPoint{x, y, kind}))
            return false;
        currentX = x;
        currentY = y;
        return true;
    }
    bool PathQuadTo(int cx, int cy, int x, int y);
    bool PathCubicTo(int c1x, int c1y, int c2x, int c2y, int x, int y);
    bool PathRect(int x0, int y0, int x1, int y1, int radius);
    bool PathEllipse(int x0, int y0, int x1, int y1);
    bool PathArc(int cx, int cy, double startDeg, double endDeg, int radius);

    // Fills and strokes of the path; half-widths in 24.8.
    // A stroke merges a segment into the next one while it reaches no
    // further than two pixels (max + min / 4) from where the last one
    // ended; the end of a sub-path always stays. A caller building a path
    // only to stroke it may leave such points out: the stroke is the same.
    static bool StrokeMerges(int64_t dx, int64_t dy)
    {
        dx = dx < 0 ? -dx : dx;
        dy = dy < 0 ? -dy : dy;
        return (dx > dy ? dx + dy / 4 : dy + dx / 4) <= 512;
    }
    int FillPath(uint32_t colour, int fillType, uint32_t second);
    int StrokePath(uint32_t colour, int halfWidth, int lineType);
    void StrokeSegment(int x0, int y0, int x1, int y1, int halfWidth);
    void StrokeArrowHead(int x0, int y0, int x1, int y1, int halfWidth);
    void StrokeDashedSegment(int x0, int y0, int x1, int y1, int halfWidth, int lineType);
    void StrokeDecoratedSegment(int x0, int y0, int x1, int y1, int halfWidth, int lineType);
    bool DrawTriangle(int shape, int x, int y, int w, int h, uint32_t fill, uint32_t outline, int notch);
    // Centroid of the path's first sub-path in map units of the lent view.
    bool PathCentroid(double out[2]);

    // Icons and symbols: a path text in a square box (24.8), or a table id
    // fitted into a box (pixels).
    bool DrawIconPath(int x, int y, int size, uint32_t main, const char* text, uint32_t second);
    bool DrawIcon(int x, int y, int w, int h, int id, ColorSlot slot, uint32_t colour);

    // Map drawing through the view transform lent by whoever shows the map;
    // it must outlive the drawing. Without a view the map calls add nothing
    // and PathCentroid has no answer.
    void SetView(const ViewTransform* lent) { view = lent; }
    const ViewTransform* GetView() const { return view; }
    void MapMoveTo(const Point& p);
    void MapLineTo(const Point& p);

    // Text: sizes and positions in 24.8; size is the em height.
    bool SetFont(int index);
    bool AddTextPath(int x, int y, int size, const char* text, int len);
    // The text added and filled in one colour, as AddTextPath and
    // FillPath(colour, 1, 0) would, drawn from the glyph coverage cache
    // where that gives the same pixels. Afterwards the path is used up.
    bool FillText(int x, int y, int size, const char* text, int len, uint32_t colour);
    int TextWidth(const char* text, int size, int len);
    int TextHitTest(const char* text, int size, int x, int& bytes);
    // Pixels: the text centred on cx over a band of its width.
    void DrawBoxedText(int cx, int y, int size, const char* text, uint32_t colour, uint32_t band);

    // Text boxes: 24.8; the lines are added to the path, the caller fills.
    bool WrapText(int width, int size, const char* text, Array<TextLine>& out);
    bool DrawTextBox(int x, int y, int w, int h, TextAlign align, int size, const char* text);
    bool DrawTextBoxMiddle(int x, int y, int w, int h, TextAlign align, int size, const char* text);
    bool DrawTextBoxTail(int x, int y, int w, int h, TextAlign align, int size, const char* text);
    // One line whatever the box's height: the text's start, "..." after it
    // when it goes on past the box or past its first line.
    bool DrawTextBoxStart(int x, int y, int w, int h, TextAlign align, int size, const char* text);
    // Pixels; lays the text out and fills it as the style says. True when
    // something was drawn.
    bool DrawTextInBox(int x, int y, int w, int h, const char* text, const TextStyle& style);
    bool QueueLabel(const char* text, int x, int y, int w, int h, uint32_t colour, int flags,
        uint32_t second);
    bool DrawLabels();
    // One character's advance in 24.8 at the current textScale; glyph is
    // set to the character's glyph or null.
    int CharAdvance(int code, int size, const Glyph*& glyph);
    // The same advance without the glyph: the first 256 codes come from a
    // table kept for the font and text scale, as a long line is measured
    // character by character on every key.
    int TextAdvance(int code, int size)
    {
        if (code >= 0 && code < kAdvanceMemoCodes && code != ' ' && code != '\t' && advanceFont == font.fontId
            && advanceScale == textScale && advanceSixteenth == font.sixteenthEm && advanceMemo[code] != kAdvanceUnknown)
            return advanceMemo[code];
        return MemoAdvance(code, size);
    }

    // Path fills and strokes after BeginBatch are recorded and drawn later
    // in bands of rows on the CPUs the process may use, pixel for pixel as
    // one after another would draw them; any other drawing first draws what
    // is recorded, and EndBatch draws the rest. Only this canvas's own
    // operations may touch its pixels meanwhile. False (nothing recorded)
    // when there is one CPU, another canvas batches, or this one already does.
    bool BeginBatch();
    void EndBatch();
    void FlushBatch()
    {
        if (batch) [[unlikely]]
            DrawBatch(true);
    }
    // Bands per batch: 0 as the CPUs allow; a positive count batches even
    // on one CPU and draws every batch in that many bands; a negative one
    // never batches.
    static void SetBandCount(int bands);
    static int BandCount();
    // The threads a batch is drawn on, the caller's included.
    static int BandThreads();

    // Interface metrics, themes and control boxes.
    void SetUiMetrics(double pixelSize);
    void SetTheme(int newTheme);
    void DrawControlBox(int w, int h, int flags, uint32_t colour);
    // Whether that box covers every pixel of a control's clip with opaque
    // colour, whatever lay there before.
    bool ControlBoxIsOpaque(int flags, uint32_t colour) const;
    // The colour DrawControlBox fills with: colour, else the theme's for
    // the flags.
    uint32_t ControlBoxColour(int flags, uint32_t colour) const;
    // Theme, box style and font family from the user's style settings.
    bool ApplyStyle(const StyleSettings& style);

    // Buffer.
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    int stride = 0;
    uint8_t* pixels = nullptr;
    bool ownsPixels = false;

    // Clip and origin (absolute pixels, inclusive bounds).
    int clipXMin = 0;
    int clipYMin = 0;
    int clipXMax = -1;
    int clipYMax = -1;
    int originX = 0;
    int originY = 0;
    int centreX = 0;
    int centreY = 0;
    uint32_t clipValid = 0;
    Array<ClipState> clipStack;
    CellClip Clip() const { return {clipXMin, clipYMin, clipXMax, clipYMax}; }

    // Path state.
    int subpathX = 0;
    int subpathY = 0;
    int currentX = 0;
    int currentY = 0;
    bool strokeRule = true; // non-zero sweep when set, even-odd when clear
    const uint16_t* pattern = nullptr;
    uint32_t patternBackground = 0xFF000000;
    bool nightMode = false;
    bool pathConsumed = false;
    Array<PathPoint> path;
    int dashIndex = 0;
    int dashRemaining = 0;

    // Text state.
    int penX = 0;
    int penY = 0;
    int textScale = 0;
    Font font;
    // Rasterised glyphs by pen phase: a solid fill of a path that holds only
    // text blends them instead of rasterising the outlines again.
    GlyphCoverageCache glyphCoverage;

    // Labels: the canvas's own queue and mask, and the mask the layer
    // drawing keeps for itself.
    LabelMask labelMask;
    Array<TextLabel> labels;
    LabelMask layerMask;
    // While set, every line of text laid out for drawing is noted here as it
    // is placed (box in 24.8, h the size), for a picture that wants its
    // words as text as well.
    Array<TextLabel>* textLog = nullptr;

    // User interface; the pixel size (mm) also sets the margins of boxed text.
    double pixelSizeMm = 0.2;
    int baseSize = 0;
    int spacing = 0;
    // Counts the texts a text box shortened with "...": a control compares
    // it around its draw to know that it shows less than its whole text.
    uint32_t textCuts = 0;
    int boxStyle = 0;
    int theme = 0;
    uint32_t colorSlots[kColorSlotCount] = {};

private:
    // The polyline being clipped: stage 1 cuts to the columns, stage 2 to the
    // rows, each remembering its previous point.
    struct MapClip {
        bool firstPending = false;
        bool stage2StartPending = false;
        Point start;
        double stage1PrevX = 0.0;
        double stage1PrevY = 0.0;
        double stage2PrevX = 0.0;
        double stage2PrevY = 0.0;
    };
    void ClipLineTo(double qx, double qy);

    const ViewTransform* view = nullptr;
    MapClip mapClip;
    Rasteriser raster;

    // A rectangle at (x, y) from the origin, cut to the clip: ax, ay is where
    // its corner lands, x0..x1 and y0..y1 what is left (empty when x0 > x1
    // or y0 > y1). Absolute pixels.
    struct PlacedRect {
        int64_t ax, ay;
        int x0, x1, y0, y1;
    };
    PlacedRect PlaceRect(int x, int y, int64_t w, int64_t h) const;
    void StrokePolygon(const int* xy, int count);
    // A segment's outline offsets for half-width e (24.8, ends clamped):
    // false when its drawing cannot touch the canvas or the clip's rows.
    bool SegmentOffsets(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t e, int64_t& m, int64_t& n) const;
    // The quad of a segment at most a pixel wide (e up to 256, ends
    // clamped), as StrokeSegment walks it; false when it cannot show.
    bool ThinQuad(int x0, int y0, int x1, int y1, int64_t e, int* quad) const;
    void PrefetchPathPixels(const PathPoint* points, int n) const;
    // The rasterising half of FillPath and StrokePath for given points, in
    // the canvas's current clip, origin, pattern and rule.
    void FillPoints(const PathPoint* points, int n, uint32_t colour);
    void StrokePoints(const PathPoint* points, int n, uint32_t colour, int halfWidth, int lineType);
    // Batching (CanvasBands.cpp): the path recorded as a fill (lineType 0)
    // or a stroke; false when it could not be (what was recorded is drawn).
    bool RecordPath(uint32_t colour, int halfWidth, int lineType);
    void DrawBatch(bool wait);
    // Draws the batch's paths into rows rowLo..rowHi of this canvas.
    void ReplayBand(const CanvasBatch& recorded, int rowLo, int rowHi);
    CanvasBatch* batch = nullptr;
    friend class CanvasBandPool;
    void AddGlyph(const Glyph& glyph);
    // Glyphs flattened into path points at one text scale, relative to the
    // pen: text repeats few glyphs, and a glyph's points moved by the pen
    // are exactly what flattening it there gives while every point stays at
    // or above zero (the midpoints round the same way). A small table, each
    // glyph in one of a pair of slots (CanvasText.cpp).
    struct GlyphPath {
        int fontId = 0;
        int code = -1;
        int scale = 0;
        // The mapped outline points, control points too, relative to the pen.
        int minX = 0, minY = 0, maxX = 0, maxY = 0;
        int subpathX = 0, subpathY = 0; // the start of the last contour
        Array<PathPoint> points;
    };
    static constexpr int kGlyphPathSlots = 256;
    // Whether a flattened glyph with those extents is used at the pen; pens
    // that put a point beyond kPenReach are left to the direct path, as the
    // sums of two points must stay inside int.
    static constexpr int64_t kPenReach = int64_t(1) << 30;
    static bool PenFits(int64_t x, int64_t y, int minX, int minY, int maxX, int maxY)
    {
        return x + minX >= 0 && y + minY >= 0 && x + maxX <= kPenReach && y + maxY <= kPenReach;
    }
    static int GlyphPathPair(int fontId, int code, int scale)
    {
        const uint32_t hash = (uint32_t(code) * 0x9E3779B1u) ^ (uint32_t(fontId) * 0x85EBCA77u)
            ^ (uint32_t(scale) * 0xC2B2AE3Du);
        return int(hash >> 24) & ~1;
    }
    // The flattened glyph at the current text scale, made when missing;
    // null when it cannot be flattened.
    GlyphPath* GlyphPathOf(const Glyph& glyph);
    const GlyphPath* FindGlyphPath(int fontId, int code, int scale) const;
    bool AddFlattenedGlyph(const Glyph& glyph);
    bool FlattenGlyph(const Glyph& glyph, GlyphPath& entry);
    // The points relative to the pen that AddGlyph's direct path puts there
    // when the table's flattened glyph does not fit the pen.
    bool FlattenGlyphAt(const Glyph& glyph, int atX, int atY, GlyphPath& entry);
    GlyphPath penGlyph; // scratch of FlattenGlyphAt for the text cache
    static constexpr int kAdvanceMemoCodes = 256;
    static constexpr int kAdvanceUnknown = INT_MIN;
    int MemoAdvance(int code, int size);
    int advanceFont = INT_MIN; // no font yet: the table is empty
    int advanceScale = 0;
    int advanceSixteenth = 0;
    int advanceMemo[kAdvanceMemoCodes] = {};
    Array<GlyphPath> glyphPaths;
    // The glyphs of the path as AddFlattenedGlyph put them there: which
    // points, of which glyph, at which pen. A fill checks them against the
    // path before it trusts them, as the path is open to every caller.
    struct PathGlyph {
        int base;
        int count;
        int penX;
        int penY;
        int fontId;
        int code;
        int scale;
    };
    Array<PathGlyph> pathGlyphs;
    void NotePathGlyph(int base, const GlyphPath& glyph);
    // Draws a path made only of noted glyphs from the coverage cache; false
    // (nothing drawn) when the path is anything else (CanvasTextCache.cpp).
    bool FillTextFromCache(uint32_t colour);
    bool DrawPathTextFromCache(uint32_t colour);
    // Flattened glyph points are what a glyph entry holds as its outline.
    static_assert(sizeof(PathPoint) == 3 * sizeof(int32_t));
    // The layout shared by AddTextPath and FillText (CanvasText.cpp).
    template <class PlaceGlyphAtPen>
    bool LayOutText(int x, int y, int size, const char* text, int end, PlaceGlyphAtPen&& place);
    // FillText's way: the glyphs placed straight from the cache; false
    // (nothing drawn) where the path would differ.
    bool DrawTextFromCache(int x, int y, int size, const char* text, int len, uint32_t colour);
    // The entry of a flattened glyph at a pen phase, made when missing; -1
    // when there is no memory for it.
    int GlyphCoverageOf(const GlyphCoverageKey& key, const GlyphPath& glyph);
    bool RasteriseGlyph(const GlyphCoverageKey& key, const GlyphPath& glyph, GlyphCoverage& out);
    // Queues a glyph entry at an absolute 24.8 pen; false when it cannot be
    // drawn from the cache there.
    bool PlaceGlyph(int entry, int64_t ax, int64_t ay);
    // Queues a glyph at the pen as AddTextPath would add it.
    bool PlaceTextGlyph(const Glyph& glyph);
    // The same for a pen the flattened glyph does not fit: the entry of the
    // outline flattened at the pen itself.
    bool PlacePenGlyph(const Glyph& glyph, GlyphCoverageKey key, int64_t ax, int64_t ay);
    // Blends the queued glyphs: those that share no pixel with another
    // straight from their alpha, the others summed first; false (nothing
    // drawn) without the memory for the sums.
    bool BlendPlacedGlyphs(uint32_t colour);
    // Note which pixels of the queued glyphs another glyph reaches: by the
    // pairs whose boxes meet, or where text turns back, by the spans of
    // each row; false without the memory (or, for pairs, the order).
    bool MarkSharedByPairs();
    bool MarkSharedByRows();
    struct PlacedGlyph;
    // Takes columns from..to (absolute) of a glyph's row out of its lone ones.
    void CutLone(PlacedGlyph& placed, int row, int from, int to);
    void BlendLoneGlyphs(uint32_t colour);
    void BlendSharedGlyphs(uint32_t colour, int ux0, int uy0, int uw);
    struct PlacedGlyph {
        int entry;
        int x0, y0; // the coverage box's corner, absolute pixels
        int rows; // its first and last lone column per row in placedSpans, or -1
        bool shared; // some pixel of it is reached by another glyph
    };
    Array<int> placedSpans;
    Array<int> placedRight; // the furthest right box edge up to each glyph
    bool cutFailed = false;
    Array<PlacedGlyph> placedGlyphs;
    Rasteriser glyphRaster;
    Array<int32_t> glyphScratch;
    Array<int64_t> textCoverage; // zero between fills
    Array<int> rowSpans;
    // Adds length bytes of text; nothing for length 0.
    bool AddTextSpan(int x, int y, int size, const char* text, int length);
    // Checks the arguments of a layout and sets textScale for size.
    bool PrepareLayout(const char* text, int size);
};

// Batches a canvas's paths for a scope: a layer's drawing.
class CanvasBatchScope {
public:
    explicit CanvasBatchScope(Canvas& c)
        : canvas(c)
        , on(c.BeginBatch())
    {
    }
    ~CanvasBatchScope()
    {
        if (on)
            canvas.EndBatch();
    }
    CanvasBatchScope(const CanvasBatchScope&) = delete;
    CanvasBatchScope& operator=(const CanvasBatchScope&) = delete;

private:
    Canvas& canvas;
    bool on;
};

// Sets the B, G, R bytes of a pixel from hue 0..359, saturation and value
// 0..255; the alpha byte is left alone.
void HsvToRgb(uint8_t* pixel, int hue, int saturation, int value);
// The night-mode form of a colour about to be drawn: light turns dark and
// dark light while hues stay.
void NightModeColor(uint32_t& colour);
