#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "foundation/CallTrace.h"
#include "features/Record.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"
#include "mapview/GeomVertexPanel.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "tables/DeleteConfirmations.h"
#include "gfx/canvas/Canvas.h"
#include "ui/widgets/SmallContents.h"

#include <algorithm>
#include <string>

namespace Editing {

namespace {

constexpr int kToolSetStakeout = 5;
constexpr int kIconDeleteClose = 18;

// The resurvey and redraw buttons refuse to run without a target; no record
// index equals it, so they are never drawn as the chosen one.
int noChoice = -2;

// Zooms to the record's box as it was when the list was built: the edit
// record goes when the list is saved or closed.
class RecordZoomButton : public ZoomToBoundButton {
public:
    explicit RecordZoomButton(const BoundingBox& b)
        : own {b.minX, b.minY, b.maxX, b.maxY}
    {
        box = own;
    }
    double own[4];
};

} // namespace

bool NavigateToButton::Click(int, int)
{
    if (targetX == 0)
        return false;
    if (MapView* view = Shell().mapView)
        view->SetStakeoutTarget(MapPoint {targetX, targetY, targetZ});
    GetCore().Invoke(ShellSelectToolSet, kToolSetStakeout, 0, nullptr);
    return true;
}

bool ReportButton::Click(int, int)
{
    if (!layer)
        return false;
    return GetCoreHost().OpenRecordReport(layer, value, mode != 2);
}

bool OpenExportButton::Click(int, int)
{
    return GetCore().ExecToolCommand(
               recordOnly ? CommandInfoOpenExportSelectedRecOnly : CommandInfoOpenExportSelected, 0, nullptr)
        != 0;
}

bool RecordDeleteButton::Click(int, int)
{
    Panel* root = dynamic_cast<Panel*>(GetRoot());
    if (!layer || !root)
        return false;
    auto* panel = new RecordDeleteConfirmPanel;
    panel->layer = layer;
    panel->recordIndex = recordIndex;
    std::string text = Translation::Lookup("Layer");
    text += ": ";
    text += layer->Name.GetText() ? layer->Name.GetText() : "";
    panel->Build("Delete record", text.c_str(), kIconDeleteClose, 9, kIconDeleteClose);
    if (!root->Open(panel, ControlFlag::Popup, 8, 2, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool TableButton::Click(int, int)
{
    return GetCore().ExecToolCommand(CommandInfoTableView, 0, nullptr) != 0;
}

namespace {

// How many of the row's buttons stand side by side within width so that
// each label reads whole: at most one to a base unit, fewer for a long label.
int ButtonsPerRow(const Panel& row, Canvas& c, int width)
{
    const int64_t B = c.baseSize;
    if (B <= 0 || width <= 0)
        return 1;
    int64_t widest = B;
    const int size8 = int(B * 25 * 256 / 100);
    for (const Control* b = row.firstChild; b; b = b->next)
        if (!(b->flags & (ControlFlag::Hidden | ControlFlag::Popup)))
            widest = std::max<int64_t>(widest,
                c.TextWidth(ShownText(b->name, b->flags & ControlFlag::TranslateName), size8, 0) / 256
                    + 2 * BoxMargin(c) + 2 * c.spacing);
    return int(std::max<int64_t>(1, width / widest));
}

} // namespace

ActionButtonRow::ActionButtonRow()
{
    vertical = 0;
}

bool ActionButtonRow::Layout()
{
    if (!Panel::Layout())
        return false;
    if (vertical)
        return true;
    const int D = (flags & ControlFlag::SeparatorLine) ? width - 1 : width;
    int shown = 0;
    for (Control* c = firstChild; c; c = c->next)
        if (!(c->flags & (ControlFlag::Hidden | ControlFlag::Popup)))
            ++shown;
    Canvas* canvas = GetCanvas(nullptr);
    const int64_t B = canvas ? canvas->baseSize : 0;
    if (shown == 0 || B <= 0 || D <= 0)
        return true;
    // Buttons side by side as far as their labels read whole, in as many
    // rows as that takes: squeezed into one row they were cut to a letter
    // or two. The row asks its panel once for the height it needs.
    const int perRow = ButtonsPerRow(*this, *canvas, D);
    const int need = std::clamp((shown + perRow - 1) / perRow, 1, 9);
    if (need != sizeSpec && parent && !relaying) {
        sizeSpec = need;
        relaying = true;
        parent->Layout();
        relaying = false;
        return true;
    }
    if (contentLength <= D)
        return true;
    const int rows = std::max(1, std::min((shown + perRow - 1) / perRow, int(std::max<int64_t>(1, height / B))));
    const int inRows = (shown + rows - 1) / rows;
    int index = 0;
    for (Control* c = firstChild; c; c = c->next) {
        if (c->flags & ControlFlag::Popup)
            continue;
        if (c->flags & ControlFlag::Hidden) {
            c->width = 0;
            c->Layout();
            continue;
        }
        const int row = index / inRows, column = index % inRows;
        const int inRow = std::min(inRows, shown - row * inRows);
        // Each takes its share, the rounding spread so the last ends at the edge.
        c->x = int(int64_t(D) * column / inRow);
        c->width = int(int64_t(D) * (column + 1) / inRow - int64_t(D) * column / inRow);
        c->y = int(int64_t(height) * row / rows);
        c->height = int(int64_t(height) * (row + 1) / rows - int64_t(height) * row / rows);
        ++index;
        c->Layout();
    }
    contentLength = D;
    ClampScroll();
    return true;
}

void AddRecordButtons(Panel* row, LayerVector* layer, int recordIndex, bool readOnly, bool ownerLocked)
{
    CallTrace trace("App::BuildRecFieldList-Buttons");
    if (!row || !layer)
        return;
    Record& record = layer->activeRecord;
    Geometry& geometry = record.geometry;
    const bool hasGeometry = geometry.parts.GetCount() > 0 && geometry.parts[0].GetCount() > 0;
    if (recordIndex >= 0) {
        if (hasGeometry) {
            geometry.UpdateLabelPoint();
            const BoundingBox& b = geometry.box;
            if (b.minX == 0 && b.minY == 0 && b.maxX == 0 && b.maxY == 0)
                geometry.UpdateBox();
            auto* zoom = new RecordZoomButton(geometry.box);
            zoom->margin = 10;
            row->AddButton(zoom, 5, "Zoom to", 1, "Zoom to active record", 0, nullptr, 0, 1);
            auto* navigate = new NavigateToButton;
            navigate->targetX = geometry.labelPoint.x;
            navigate->targetY = geometry.labelPoint.y;
            navigate->targetZ = geometry.labelPoint.z;
            row->AddButton(navigate, 47, "Navigate", 1, "Navigate to object", 0, nullptr, 0, 1);
        }
        auto* resurvey = new RecReSurveyButton(layer);
        auto* redraw = new RecReDrawButton(layer);
        // Another user's locked record is neither resurveyed nor redrawn.
        if (ownerLocked) {
            delete resurvey;
            delete redraw;
        } else {
            row->AddButton(resurvey, 15, "Resurvey", 1, "", recordIndex, &noChoice, 0, 1);
            row->AddButton(redraw, 24, "Redraw", 1, "", recordIndex, &noChoice, 0, 1);
        }
        auto* exporter = new OpenExportButton;
        row->AddButton(exporter, 110, "Export", 1, "Export", 0, nullptr, 0, 1);
    }
    const int tool = GetCore().GetActiveTool();
    if (tool < 8 || tool > 16)
        return;
    auto* report = new ReportButton;
    report->layer = layer;
    row->AddButton(report, 127, "Report", 1, "", 1, nullptr, 0, 1);
    if (SettingsData::Get().language.LangEnum.GetInt() == 2 && hasGeometry) {
        auto* akg = new ReportButton;
        akg->layer = layer;
        row->AddButton(akg, 127, "AKG", 1, "", 2, nullptr, 0, 1);
    }
    if (!readOnly) {
        auto* remove = new RecordDeleteButton;
        remove->layer = layer;
        remove->recordIndex = recordIndex;
        row->AddButton(remove, 163, "Delete", 1, "", 0, nullptr, 0, 1);
    }
}

} // namespace Editing
