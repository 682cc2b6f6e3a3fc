#pragma once

// How a map shows on screen: scale, rotation and tilt about a map centre, the
// matrices between map units and pixels, and the map extent in view. A plain
// value: whoever shows a map owns one and lends it to the canvas while
// drawing map geometry.
class ViewTransform {
public:
    ViewTransform();

    // The pixel size of the view; the screen centre is its middle pixel.
    void SetScreenSize(int width, int height);
    // Scale denominator (1:scale), times the current one when relative; kept
    // within 10..1e9. True when the value had to be clamped.
    bool SetScale(double scale, bool relative);
    void SetRotation(double degrees);
    // The 3-D view matrix and eye position from rotation, tilt and centre.
    void UpdateViewMatrix();
    // Map extent of the view's corners: min x, min y, max x, max y. Kept
    // in extent too, which the layers cull against while drawing.
    void GetViewExtent(double out[4]);
    // The same extent for a reader of the view, leaving extent as it is.
    void VisibleExtent(double out[4]) const;
    // Map units to pixels of the view and back.
    void MapToScreen(double x, double y, double& sx, double& sy) const;
    void ScreenToMap(double px, double py, double& x, double& y) const;

    // View size in pixels and its centre.
    int screenWidth = 0;
    int screenHeight = 0;
    int centreX = 0;
    int centreY = 0;

    double scale = 1000.0;
    double unitsPerMapUnit = 0.0;
    bool geographic = false;
    double metresPerUnit = 1.0;
    double pixelSizeMm = 0.2;
    double extent[4] = {0, 0, 0, 0};
    bool flatView = true;
    double rotationDeg = 0.0;
    double tiltDeg = 0.0;
    double eyeDistance = 20.0;
    double mapCentreX = 0.0;
    double mapCentreY = 0.0;
    double mapCentreZ = 0.0;
    double eyeX = 0.0;
    double eyeY = 0.0;
    double eyeZ = 0.0;
    double mapToScreen[4] = {0, 0, 0, 0};
    double screenToMap[4] = {0, 0, 0, 0};
    double view3d[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};
