#pragma once

#include "layers/Layer.h"

// A node of the layer tree: a layer owning an ordered list of children,
// some of which may be groups again. Index 0 is the top of the list: it is
// drawn last. Every child's parent is the group that holds it.
//
// The tree changes only on the user-interface thread. Threads that read it
// meanwhile hold a LayerTreeReader; every change of a group's list (insert,
// append, move, delete, erase) waits until no reader holds the tree.
class GeometryPart;

class LayerGroup : public Layer {
public:
    LayerGroup();
    ~LayerGroup() override;

    // On the user-interface thread only; from any other thread the redraw
    // timer is re-armed and 0 returned.
    int Draw(Canvas* canvas) override;
    int DrawLegend(Canvas* canvas, int x, int* y, int yLimit, int lineHeight, int width) override;
    // Unions the children's bounds; the root falls back on its grid.
    bool CalcBound(double scale) override;
    bool GetInfo(Geometry* query, Array<InfoHit>* hits, double scale, int maxHits, bool geographic) override;
    void AskInfo(Geometry* query, std::vector<InfoAsk>* asks) override;
    bool Find(const char* text, Array<InfoHit>* hits, int maxHits) override;
    bool Select(int mode) override;
    int Snap(SnapEngine* engine) override;
    // The group's keys and its children's blocks; the private group (type
    // 43) is skipped. False when a write failed.
    bool ReadBlock(File* file, String* line, int mode) override;
    // The children's data in tree order. A child whose file is there but
    // could not be read leaves the group with one message; one whose file is
    // missing stays, marked "File does not exist!", so the project keeps it.
    bool OpenData(int mode) override;
    bool SaveProject(File* file, int indent, int mode) override;
    bool PrepareForCloud() override;
    void GetPointInfoLayers(Array<Layer*>* out) override;
    bool Reload() override;
    Layer* FindLayer(const char* name) override;
    Layer* FindLayerByGuid(const char* id) override;

    // Takes ownership. Insert appends and then moves the layer to position;
    // a position outside the list leaves it last and answers false.
    bool Insert(Layer* layer, int position);
    bool Append(Layer* layer);
    // Clear every EditLayers pointer to the child (or to any layer below
    // it) and free it.
    bool Delete(int index);
    bool Delete(Layer* layer);
    void Erase();
    // Takes the child out of the list without freeing it; the caller owns
    // it then. False when it is not a child.
    bool Detach(Layer* layer);
    void MoveLayer(Layer* layer, int delta);
    // As FindLayer by name, but the letter case must match too.
    Layer* FindLayerExact(const char* name);
    Layer* FindLayerSource(const char* path);
    // The first tile-service layer.
    Layer* FindLayer(bool visibleOnly);
    // The index of the direct child that is or contains layer; -1 when none.
    int FindLayer(const Layer* layer);
    int EnumLayers(Array<Layer*>* out, int typeClass, int geomType, bool visibleOnly);
    // The cloud-synchronised vector and table layers.
    int EnumLayers(Array<Layer*>* out);
    void SelectLayers();
    void LayerSelection();
    // Collects the vertices of the visible vector layers that lie inside an
    // area geometry; false for anything but an area of three or more points,
    // or as soon as a layer fails.
    bool SelectVerticesInArea(const Geometry* area, GeometryPart* out, double scale);
    bool SaveVectorLayers();
    void GetCopyRight(String* out);
    // On the map: the changes not yet sent to the cloud.
    bool CountCloudChanges();

    int GetCount() const { return layers.GetCount(); }
    Layer* GetAt(int index) { return index >= 0 && index < layers.GetCount() ? layers[index] : nullptr; }

    double drawScale = 0;
    Array<Layer*> layers; // owned

protected:
    int32_t changedLayers = 0;
    int32_t changedRecords = 0;

private:
    bool KeepFailedChild(int index, int logged);
};

// Held by a thread that reads the layer tree while the user-interface thread
// may change it. A thread may nest readers.
class LayerTreeReader {
public:
    LayerTreeReader();
    ~LayerTreeReader();
    LayerTreeReader(const LayerTreeReader&) = delete;
    LayerTreeReader& operator=(const LayerTreeReader&) = delete;
};

// True when layer is a group node (type 1 or 43).
inline bool IsGroupType(int type)
{
    return type == TypeLayerGroup || type == TypeLayerGroupPrivate;
}

// Whether layer still stands somewhere under group: a layer a worker or a
// later tap refers to may have been removed meanwhile.
bool InTree(LayerGroup* group, const Layer* layer);
