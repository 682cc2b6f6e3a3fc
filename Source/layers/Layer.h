#pragma once

#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "layers/LayerType.h"

#include <cstdint>
#include <vector>

class Canvas;
class File;
class Geometry;
class Grid;
class LayerClass;
class SnapEngine;
class Table;
struct InfoAsk;
struct InfoHit;

// Anything that stands in the layer tree of a map: vector and raster
// layers, groups and the map itself. The base owns the fifteen common
// properties, chained from ID to Locked; derived classes chain theirs behind
// Locked, so one walk from GetProperties visits every property of a layer.
//
// Members named after a property carry its key, except SnapSwitch (key
// "Snap"), whose name the snapping operation takes.
class Layer {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The virtual operations in their fixed order, with the base answers.
    virtual Property* GetProperties();
    // The first property whose name equals name (case folded) takes the text
    // by its own kind; false when none has that name.
    virtual bool SetProperty(const char* name, const char* text);
    virtual int Draw(Canvas* canvas);
    // The running y is advanced by each entry drawn.
    virtual int DrawLegend(Canvas* canvas, int x, int* y, int yLimit, int lineHeight, int width);
    virtual bool CalcBound(double scale);
    virtual bool Classify();
    // bound, computed first (CalcBound with scale 0) while all four are 0.
    virtual double* GetBound();
    virtual bool GetInfo(Geometry* query, Array<InfoHit>* hits, double scale, int maxHits, bool geographic);
    // The info queries that need a server, for the same tap; GetInfo gives
    // no hit for them.
    virtual void AskInfo(Geometry* query, std::vector<InfoAsk>* asks);
    virtual bool Find(const char* text, Array<InfoHit>* hits, int maxHits);
    virtual bool Select(int mode);
    virtual int Snap(SnapEngine* engine);
    // The next three ask the parent; the map answers them.
    virtual Grid* GetGrid();
    virtual bool GetProjectPath(String* out);
    virtual const char* GetMapId();
    virtual LayerClass* GetClass(int index);
    // The layer's block, then its data. A project reads every block of its
    // tree first and opens the data after, in tree order, once the map's
    // projection is known; a block read on its own does both at once.
    bool LoadProject(File* file, String* line, int mode) { return ReadBlock(file, line, mode) && OpenData(mode); }
    // The common keys of the layer's block; mode 0 ordinary, 1 template,
    // 2 a project text from the cloud. Stops at a "Begin" or "End" line,
    // which stays in line for the caller; false only at the end of the file.
    virtual bool ReadBlock(File* file, String* line, int mode);
    // Opens the data file the block named; false when it could not be
    // opened and the layer should not stay as it is (the reader reported
    // why, or nothing was said).
    virtual bool OpenData(int mode);
    // Every property of the chain as "key=value", then "GeomType=", each
    // after indent tabs; false at the first failed write.
    virtual bool SaveProject(File* file, int indent, int mode);
    // Writes the layer's data (or the other table) to its files; the format
    // classes answer it.
    virtual bool Save(Table* other = nullptr);
    virtual bool PrepareForCloud();
    virtual void GetPointInfoLayers(Array<Layer*>* out);
    virtual bool Reload();
    virtual Layer* FindLayer(const char* name);
    virtual Layer* FindLayerByGuid(const char* id);

    // Visible, and the scale denominator within [ScaleMin, ScaleMax], each
    // bound counting only when positive.
    bool IsVisibleAtScale(double scale) const;
    // available := what the Platform of the outermost ancestor that names
    // one says, else the layer's own.
    void UpdatePlatform();
    // Array sort orders of Layer* elements: by type (or geomType), then by
    // listPosition; 0 when either position is -1.
    static int CompareByType(Layer* const* a, Layer* const* b);
    static int CompareByGeomType(Layer* const* a, Layer* const* b);

    int32_t type = TypeLayerNone;
    int32_t geomType = 0; // 0 none, 1 point, 2 line, 3 area, 4 multi, 16 raster
    double bound[4] = {0, 0, 0, 0}; // min x, min y, max x, max y; all 0: not computed
    bool marked = false; // chosen in the layer manager's list

    Property ID;
    Property Visible;
    Property Name;
    Property Info;
    Property Edit;
    Property SnapSwitch;
    Property Export;
    Property Platform;
    bool available = true; // usable on this (desktop) platform
    // The file is there but could not be read: the layer keeps its place in
    // the project so a save never drops it, and is never drawn, edited or
    // written, which would replace the file with what little was read.
    bool refused = false;
    // Its block did not read whole: the project keeps it, its data unopened.
    bool blockDamaged = false;
    Property ExportGridEpsg;
    Property ScaleMin;
    Property ScaleMax;
    Property LastRefreshTime;
    Property RemoteFolderLink;
    Property CopyRight;
    Property Locked;

    // The group that holds the layer; null for the map. Not owned.
    Layer* parent = nullptr;
    int32_t listPosition = -1; // tie-break of the sort orders; -1 none
};

// Geometry type codes of a layer and their texts in the layer block.
inline constexpr int kLayerGeomMulti = 4;
inline constexpr int kLayerGeomRaster = 16;
