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
        GeomPartButton(GeomVertexPanel* owner, int partIndex) : panel(owner), part(partIndex) { }
        bool Draw(Canvas* canvas) override;

    private:
        GeomVertexPanel* panel = nullptr; // not owned
        int part = 0;
    };

    class GeomVertexContent : public Content {
    public:
        GeomVertexContent(GeomVertexPanel* owner, int partIndex, int vertexIndex, bool isGeographic)
            : geographic(isGeographic), part(partIndex), vertex(vertexIndex), panel(owner) { }
        bool Draw(Canvas* canvas) override;
        bool Press(int x, int y) override;
        bool Release(int x, int y) override;
        bool Click(int x, int y) override;
        // The three coordinate lines of the row.
        void GetTexts(String out[3]) const;
        int Vertex() const { return vertex; }
        // While a press on the row's icon is held.
        bool IconPressed() const { return iconPressed; }

    private:
        bool geographic = false;
        int part = -1;
        int vertex = -1;
        bool iconPressed = false;
        GeomVertexPanel* panel = nullptr; // not owned
    };

    // Edits one coordinate (0 x, 1 y, 2 z) of one vertex.
    class VertexInput : public Input {
    public:
        VertexInput(GeomVertexPanel* owner, int partIndex, int vertexIndex, int coordinateIndex)
            : panel(owner), part(partIndex), vertex(vertexIndex), coordinate(coordinateIndex) { }
        bool Change() override;

    private:
        GeomVertexPanel* panel = nullptr; // not owned
        int part = -1;
        int vertex = -1;
        int coordinate = 0;
    };

    class GnssButton : public Button {
    public:
        explicit GnssButton(GeomVertexPanel* owner) : panel(owner) { }
        bool Click(int x, int y) override;

    private:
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
    // The vertex editor's value of coordinate (0 x, 1 y, 2 z).
    const Property& Edited(int coordinate) const { return coordinate == 0 ? x : coordinate == 1 ? y : z; }

private:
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
    explicit RecReSurveyButton(LayerVector* target) : layer(target) { }
    bool Click(int x, int y) override;

private:
    LayerVector* layer = nullptr; // not owned
};

class RecReDrawButton : public Button {
public:
    explicit RecReDrawButton(LayerVector* target) : layer(target) { }
    bool Click(int x, int y) override;

private:
    LayerVector* layer = nullptr; // not owned
};
