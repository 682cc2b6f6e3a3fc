// The map view transform: scale, rotation and tilt, map to screen and back.
#include "gfx/canvas/ViewTransform.h"

#include <cmath>

namespace {

inline double Radians(double degrees)
{
    return degrees * M_PI / 180.0;
}

} // namespace

ViewTransform::ViewTransform()
{
    SetScale(1000.0, false);
}

void ViewTransform::SetScreenSize(int width, int height)
{
    screenWidth = width;
    screenHeight = height;
    centreX = width / 2;
    centreY = height / 2;
}

bool ViewTransform::SetScale(double s, bool relative)
{
    if (!(s > 0.0))
        s = 0.1;
    if (relative)
        s *= scale;
    bool clamped = false;
    if (!(s >= 10.0)) {
        s = 10.0;
        clamped = true;
    } else if (s >= 1e9) {
        s = 1e9;
        clamped = true;
    }
    scale = s;
    unitsPerMapUnit = (geographic ? metresPerUnit * 256000.0 : 256000.0) / (scale * pixelSizeMm);
    SetRotation(rotationDeg);
    return clamped;
}

void ViewTransform::SetRotation(double degrees)
{
    rotationDeg = degrees;
    double t = Radians(degrees);
    double c = std::cos(t);
    double s = std::sin(t);
    double k = unitsPerMapUnit;
    mapToScreen[0] = k * c;
    mapToScreen[1] = -k * s;
    mapToScreen[2] = k * s;
    mapToScreen[3] = k * c;
    screenToMap[0] = c / k;
    screenToMap[1] = s / k;
    screenToMap[2] = -s / k;
    screenToMap[3] = c / k;
}

void ViewTransform::UpdateViewMatrix()
{
    double tau = Radians(tiltDeg);
    double theta = Radians(rotationDeg);
    double d = eyeDistance;
    if (tiltDeg == 0.0) {
        flatView = true;
        if (rotationDeg != 0.0) {
            double c = std::cos(theta), s = std::sin(theta);
            double m[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
            for (int k = 0; k < 9; ++k)
                view3d[k] = m[k];
        }
        eyeX = mapCentreX;
        eyeY = mapCentreY;
        eyeZ = mapCentreZ + d;
        return;
    }
    flatView = false;
    double ct = std::cos(tau), st = std::sin(tau);
    double c = std::cos(theta), s = std::sin(theta);
    double m[9] = {c, -s, 0, ct * s, ct * c, -st, st * s, st * c, ct};
    for (int k = 0; k < 9; ++k)
        view3d[k] = m[k];
    eyeX = mapCentreX + d * st * s;
    eyeY = mapCentreY + d * st * c;
    eyeZ = mapCentreZ + d * ct;
}

void ViewTransform::MapToScreen(double x, double y, double& sx, double& sy) const
{
    double dX = x - mapCentreX;
    double dY = y - mapCentreY;
    sx = centreX + (dX * mapToScreen[0] + dY * mapToScreen[1]) / 256.0;
    sy = centreY - (dX * mapToScreen[2] + dY * mapToScreen[3]) / 256.0;
}

void ViewTransform::ScreenToMap(double px, double py, double& x, double& y) const
{
    double u = px - centreX;
    double v = centreY - py;
    x = mapCentreX + 256.0 * (u * screenToMap[0] + v * screenToMap[1]);
    y = mapCentreY + 256.0 * (u * screenToMap[2] + v * screenToMap[3]);
}

void ViewTransform::GetViewExtent(double out[4])
{
    VisibleExtent(extent);
    for (int k = 0; k < 4; ++k)
        out[k] = extent[k];
}

void ViewTransform::VisibleExtent(double out[4]) const
{
    double w = screenWidth, h = screenHeight;
    double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int k = 0; k < 4; ++k) {
        double x, y;
        ScreenToMap(corners[k][0], corners[k][1], x, y);
        if (k == 0 || x < out[0])
            out[0] = x;
        if (k == 0 || y < out[1])
            out[1] = y;
        if (k == 0 || x > out[2])
            out[2] = x;
        if (k == 0 || y > out[3])
            out[3] = y;
    }
}
