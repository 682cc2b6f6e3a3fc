#pragma once

class MapView;
class Panel;
class Surface;

// The panels of the demo program: a title, a row of colour buttons over a
// swatch, and a row with a button that logs a warning.
void BuildDemoPanels(Surface& surface);
// One input of every value kind, four to a row, added to host.
void BuildDemoInputs(Surface& surface, Panel& host);
// A row of list widgets: item bar, layer selector, step counters and a
// check list, added to host.
void BuildDemoWidgets(Surface& surface, Panel& host);
// The button that opens the pop-up with one of each widget.
void AddDemoWidgetsButton(Panel& row, int sizeSpec);
// The buttons that open the file selector for opening and for saving; the
// document input opens the real document panel over a layer of its own.
void AddDemoFileButtons(Surface& surface, Panel& row, int sizeSpec);
// The raster and CoGo layer pickers over the in-memory map, added to host.
void AddDemoLayerPickers(Panel& popupHost, Panel& host);
// A map view (not shown) over the in-memory map, with a GNSS position and a
// stake-out target, for the readouts.
MapView& DemoMapView();
