#pragma once

#include "features/Geometry.h"
#include "foundation/Property.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"

class LayerVector;
class MapView;

// The vertices of the geometry being edited, part by part, with an editor
// for one vertex. Rows hold (part, vertex) indexes, never pointers, and look
// the vertex up in the live geometry whenever they use it, so a row or an
// open editor that outlived a change of the geometry does nothing.
class GeomVertexPanel : public Panel {
public:
    class GeomPartButton : public Button {
    public:
        bool Draw(Canvas* canvas) override;

        GeomVertexPanel* panel = nullptr; // not owned
        int part = 0;
    };

    class GeomVertexContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Press(int x, int y) override;
        bool Release(int x, int y) override;
        bool Click(int x, int y) override;
        // The three coordinate lines of the row.
        void GetTexts(String out[3]) const;

        bool geographic = false;
        int part = -1;
        int vertex = -1;
        bool iconPressed = false;
        GeomVertexPanel* panel = nullptr; // not owned
    };

    // Edits one coordinate (0 x, 1 y, 2 z) of one vertex.
    class VertexInput : public Input {
    public:
        bool Change() override;

        GeomVertexPanel* panel = nullptr; // not owned
        int part = -1;
        int vertex = -1;
        int coordinate = 0;
    };

    class GnssButton : public Button {
    public:
        bool Click(int x, int y) override;

        GeomVertexPanel* panel = nullptr; // not owned
    };

    GeomVertexPanel();
    ~GeomVertexPanel() override;

    void SetUp(Geometry* newGeometry, bool isGeographic, MapView* newView);
    bool Build();
    bool Change() override { return Build(); }
    bool OpenVertex(int part, int vertex, const char* title);
    // The vertex in the live geometry; null when the indexes no longer fit.
    Point* VertexAt(int part, int vertex) const;

    MapView* view = nullptr; // not owned
    Geometry* geometry = nullptr; // not owned
    bool geographic = false;
    Property x;
    Property y;
    Property z;
};

// Buttons of the record attribute list that hand a stored record back to
// the GNSS survey ("Resurvey") or to drawing ("Redraw"). value holds the
// record index; target must be set.
class RecReSurveyButton : public Button {
public:
    bool Click(int x, int y) override;

    LayerVector* layer = nullptr; // not owned
};

class RecReDrawButton : public Button {
public:
    bool Click(int x, int y) override;

    LayerVector* layer = nullptr; // not owned
};
