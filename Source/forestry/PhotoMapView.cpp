#include "forestry/PhotoMapView.h"

#include "foundation/CallTrace.h"
#include "foundation/Value.h"
#include "raster/LayerRaster.h"
#include "settings/SettingsData.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kPhotoPanTool = 2;

// Whole screen pixels, the offset from the centre truncated toward zero;
// positions beyond any screen are held at a far edge.
int PhotoViewPixel(double at, int centre)
{
    const double offset = at - centre;
    if (!(offset > -1e6))
        return centre - 1000000;
    if (!(offset < 1e6))
        return centre + 1000000;
    return centre + int(offset);
}

} // namespace

Basal::PhotoMapView::PhotoMapView(Basal* owner)
    : MapView(owner ? &owner->photoMap : nullptr, nullptr), basal(owner)
{
    SetActiveTool(kPhotoPanTool);
    // A photo has no map scale: a scale bar would only cover its foot.
    SetShowScaleBar(false);
}

BasalCamera Basal::PhotoMapView::Camera()
{
    LayerRaster* layer = basal ? basal->GetPhotoLayer() : nullptr;
    if (!layer)
        return BasalCamera();
    return BasalCamera::FromSettings(layer->width, layer->height);
}

bool Basal::PhotoMapView::PixelToScreen(double column, double row, int& sx, int& sy)
{
    LayerRaster* layer = basal ? basal->GetPhotoLayer() : nullptr;
    if (!layer)
        return false;
    double point[2] = {column, row};
    layer->TransformPoint(point, false);
    double x = 0, y = 0;
    const ViewTransform& view = Transform();
    view.MapToScreen(point[0], point[1], x, y);
    sx = PhotoViewPixel(x, view.centreX);
    sy = PhotoViewPixel(y, view.centreY);
    return true;
}

bool Basal::PhotoMapView::ScreenToPixel(int sx, int sy, double& column, double& row)
{
    LayerRaster* layer = basal ? basal->GetPhotoLayer() : nullptr;
    if (!layer)
        return false;
    double point[2] = {0, 0};
    Transform().ScreenToMap(sx, sy, point[0], point[1]);
    layer->TransformPoint(point, true);
    column = point[0];
    row = point[1];
    return true;
}

int Basal::PhotoMapView::GripRadius() const
{
    const double pixelSizeMm = Transform().pixelSizeMm;
    if (!(pixelSizeMm > 0))
        return 0;
    const double fixed = 903.1111111111111 / pixelSizeMm;
    if (!(fixed < 2147483647.0))
        return 0;
    return int(fixed) / 256;
}

bool Basal::PhotoMapView::Draw(Canvas* target)
{
    target = PresentRendered(target);
    if (!target)
        return false;
    const int grip = SettingsData::Get().ui.VertexGrip.GetInt();
    if (grip == 0)
        SetGripOffset(0);
    else if (grip == 1 && GripOffset() == 0)
        SetGripOffset(target->baseSize * 256);
    DrawBands(target);
    DrawHint(target);
    return true;
}

bool Basal::PhotoMapView::DrawBands(Canvas* target)
{
    BasalPhoto* photo = basal ? basal->GetCurrentPhoto() : nullptr;
    if (!target || !photo)
        return false;
    Canvas& c = *target;
    const int u = c.baseSize / 5;
    for (const BasalBand& band : photo->bands) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!PixelToScreen(band.x1, band.y1, x1, y1) || !PixelToScreen(band.x2, band.y2, x2, y2))
            return false;
        const int mx = int((int64_t(x1) + x2) / 2);
        const int my = int((int64_t(y1) + y2) / 2);
        const uint32_t colour = (BasalSpeciesColour(band.species.GetText(), 0xFFFFC0C0u) & 0x00FFFFFFu) | 0x80000000u;
        c.AddPathPoint(x1 * 256, y1 * 256, 0);
        c.AddPathPoint(x2 * 256, y2 * 256, 1);
        c.StrokePath(colour, std::max(1, u / 2) * 128, 1);
        for (int k = 0; k < 3; ++k) {
            const int side = k < 2 ? u : u / 2;
            const int cx = k == 0 ? x1 : k == 1 ? x2 : mx;
            const int cy = k == 0 ? y1 : k == 1 ? y2 : my;
            c.FillRect(cx - side / 2, cy - side / 2, side, side, 0xFFFFFFFFu);
            c.FillGradient(cx - side / 2, cy - side / 2, side, side, 0xFF000000u, 0x00000000u, 2);
        }
        if (!band.species.IsEmpty())
            c.DrawBoxedText(mx - u / 4, my - 2 * u, u, band.species.GetText(), 0xFFFFFFFFu, colour);
    }
    return true;
}

bool Basal::PhotoMapView::SetGrippedBand(int sx, int sy)
{
    ReleaseGrip();
    BasalPhoto* photo = basal ? basal->GetCurrentPhoto() : nullptr;
    if (!photo)
        return false;
    const double r = GripRadius();
    auto near = [&](double column, double row) {
        int px = 0, py = 0;
        return PixelToScreen(column, row, px, py) && std::hypot(double(px) - sx, double(py) - sy) < r;
    };
    for (size_t i = 0; i < photo->bands.size(); ++i) {
        const BasalBand& b = photo->bands[i];
        int mode = 0;
        if (near(b.x1, b.y1))
            mode = 1;
        else if (near(b.x2, b.y2))
            mode = 2;
        else if (near((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2))
            mode = 3;
        if (mode) {
            grippedBand = int(i);
            gripMode = mode;
            return true;
        }
    }
    return false;
}

bool Basal::PhotoMapView::Press(int px, int py)
{
    SetGrippedBand(px, py);
    return MapView::Press(px, py);
}

bool Basal::PhotoMapView::Drag(int px, int py, int dx, int dy)
{
    if (grippedBand < 0 && !SetGrippedBand(px, py))
        return MapView::Drag(px, py, dx, dy);
    BasalPhoto* photo = basal ? basal->GetCurrentPhoto() : nullptr;
    if (!photo || size_t(grippedBand) >= photo->bands.size())
        return false;
    double c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!ScreenToPixel(px - dx, py - dy, c0, r0) || !ScreenToPixel(px, py, c1, r1))
        return false;
    const double dc = c1 - c0;
    const double dr = r1 - r0;
    BasalBand& b = photo->bands[size_t(grippedBand)];
    if (gripMode == 1 || gripMode == 3) {
        b.x1 += dc;
        b.y1 += dr;
    }
    if (gripMode == 2 || gripMode == 3) {
        b.x2 += dc;
        b.y2 += dr;
    }
    if (IsBandCounted(b.x1, b.y1, b.x2, b.y2)) {
        ClearHint();
    } else {
        LayerRaster* layer = basal->GetPhotoLayer();
        double at[2] = {b.x1, b.y1};
        if (layer)
            layer->TransformPoint(at, false);
        SetHintAt(at[0], at[1], "Not visible!");
    }
    Draw(nullptr);
    return true;
}

bool Basal::PhotoMapView::Release(int px, int py)
{
    ReleaseGrip();
    return MapView::Release(px, py);
}

bool Basal::PhotoMapView::Click(int px, int py)
{
    CallTrace trace("Basal::PhotoMapView::Click");
    ClearHint();
    BasalPhoto* photo = basal ? basal->GetCurrentPhoto() : nullptr;
    if (!photo)
        return false;
    const String species = basal->SelectedSpecies();
    if (SetGrippedBand(px, py)) {
        BasalBand& b = photo->bands[size_t(grippedBand)];
        if (b.species == species) {
            photo->bands.erase(photo->bands.begin() + grippedBand);
            ReleaseGrip();
        } else {
            b.species = species;
        }
    } else {
        LayerRaster* layer = basal->GetPhotoLayer();
        double column = 0, row = 0;
        if (!layer || !ScreenToPixel(px, py, column, row))
            return false;
        if (!(column >= 0 && column <= layer->width && row >= 0 && row <= layer->height))
            return false;
        if (photo->bands.size() >= size_t(BasalMaxCount))
            return false;
        const double w = GetBasalWidth(column);
        BasalBand band;
        band.species = species;
        band.x1 = column - w / 2;
        band.x2 = band.x1 + w;
        band.y1 = band.y2 = row;
        photo->bands.push_back(band);
    }
    basal->current.SetStat();
    Draw(nullptr);
    return true;
}
