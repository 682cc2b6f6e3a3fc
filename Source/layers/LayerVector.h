#pragma once

#include "features/Geometry.h"
#include "features/GnssStat.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/Point.h"
#include "layers/Layer.h"
#include "layers/LayerClass.h"
#include "layers/LayerRecords.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Grid;
struct CalculationUnits;
struct GnssSnapshot;

// A layer of vector features: an attribute table whose records carry their
// geometry, the ordered display classes (the last one takes every record no
// other class takes), the display, label, measurement and editing
// properties, and the working state of a GNSS measurement and of the record
// being edited. A plain LayerVector lives in memory only; the format classes
// read and write its files.
//
// The 35 properties follow Locked in the chain in the order panels show
// them and the project file writes them, which is not their order here.
// Members carry the property's key, except ClassField (key "Classify", the
// name of the classification operation) and Coordinates3d (key
// "3dCoordinates"). Field-choice properties hold the field's position plus
// 2; below 2 they name no field. Colours are 0xAABBGGRR.
class LayerVector : public Layer {
public:
    LayerVector();
    ~LayerVector() override;

    // bound := the table's extent as it keeps it; always true.
    bool CalcBound(double scale) override;
    // classes[index]; null outside the list.
    LayerClass* GetClass(int index) override;
    // The vector layer's block: the common keys, then its classes, saved
    // expressions, relations and field definitions.
    bool ReadBlock(File* file, String* line, int mode) override;
    // Loads the data file the block named and reconciles the block's fields
    // with those the file gives. A GeoJSON file that is there but cannot be
    // read keeps its layer, refused, with one message.
    bool OpenData(int mode) override;
    bool SaveProject(File* file, int indent, int mode) override;
    // Replaces the classes with ones computed from the records by Style,
    // the class field, ClassNum and Palette. False keeps the classes only
    // when the class field is out of range; any later failure leaves none.
    bool Classify() override;
    // Paints the records in the canvas's view with their classes; point
    // symbols (decluttered) come last, labels are only queued. Returns the
    // number of records drawn.
    int Draw(Canvas* canvas) override;
    int DrawLegend(Canvas* canvas, int x, int* y, int yLimit, int lineHeight, int width) override;
    // What lies within 8 points of a point query, or meets a shape query, as
    // hits of six-value texts; the scan goes on when the list is full.
    bool GetInfo(Geometry* query, Array<InfoHit>* hits, double scale, int maxHits, bool geographic) override;
    // The table's text search as hits marked -1; maxHits 0 means no limit.
    bool Find(const char* text, Array<InfoHit>* hits, int maxHits) override;
    // mode 0 clears, 1 sets, 2 toggles every slot's selection.
    bool Select(int mode) override;
    // Feeds the records in the engine's search box to the engine.
    int Snap(SnapEngine* engine) override;

    // The operations vector layers add, in their fixed order. Open answers
    // true for a layer that reads its records window by window; Load reads
    // the layer's file (the records inside extent, 4 doubles, when given).
    // Both are the format classes' to answer.
    virtual bool Open();
    virtual bool Load(const double* extent);
    // Class files (".tcs"): the class and label field names, the display
    // properties and the classes. Saving writes a temporary file and renames
    // it; loading stops with false at a class block that fails.
    virtual bool SaveClasses(const char* path);
    virtual bool LoadClasses(const char* path);
    // Appends the standard fields for the layer's geometry type; always true.
    virtual bool CreateDefaultFields(bool geographic);
    // Adds one class in a random hue when the layer has none.
    virtual bool CreateDefaultClass();

    // GeomDec := decimals; the table's coordinate precision follows when
    // decimals lies in 0..13.
    void SetGeomDec(int decimals);
    // The positions in the join layer's table of the records that relation
    // links to record; the join table keeps its order. The join layer is
    // found through the root of the tree (FindLayerByGuid).
    int GetRelatedRecords(int record, int relation, Array<int>* out);
    // Appends every vertex lying strictly inside the area; false for a
    // geometry that is no area.
    bool GetVerticesInArea(const Geometry* area, GeometryPart* out);
    // Deletes every class and empties the list.
    void DeleteClasses();
    // Appends a class with the defaults; null when it cannot be made.
    LayerClass* AddClass();
    // Appends the class of one value (lower == upper), of a range or of a
    // text, labelled for the field type, in colour (0xAARRGGBB) set on the
    // properties that the geometry type draws with.
    LayerClass* AddClass(uint32_t colour, double lower, double upper, const char* text, int fieldType);
    // bound := the table's extent recomputed from all records; always true.
    // The bound from the table's extent, worked out anew unless recompute
    // is false and the table has one.
    bool RecalcBound(bool recompute = true);
    // Clears the measurement and the survey state; pointStat,
    // measurePosition, activeRecord and attribChanged stay.
    void ResetMeasure();
    // Table field moves and removals that keep the seven field-choice
    // properties on the fields they named (LayerTransfer.cpp).
    bool MoveField(int from, int to);
    bool DeleteField(int position);
    // Fills the edited record from the first record of a related layer that
    // meets or lies within tolerance of its geometry; empties candidates.
    // True when a value was inherited.
    bool Inherit(Array<Layer*>& candidates, Record& edited, double tolerance, const BoundingBox* window);
    // Copies (or moves) the selected records of source into the change
    // target layer, adapting fields and recalculating the copies; false
    // when it stopped on the way.
    bool SyncRecords(Table* source, const CalculationUnits& units, const GnssStat& stat, Grid* grid,
        bool move, bool addMissing);
    // Aggregation from the Strata files beside the project (StrataAggregate.cpp).
    // AggregateRecord fills the record's aggregate fields in memory;
    // AggregateTable does it for every shown record and stores them. Both
    // are false without a project path.
    bool AggregateRecord(Record& record);
    bool AggregateTable();
    // Makes every field name fit the layer's code page (and the 11 bytes of
    // a DBF name for shapefiles and DBF tables); names are not made unique.
    // Always true.
    bool ValidateFieldNames();

    int32_t announceStep = 0; // the next text a point survey announces

    Property Source;
    Property GeomDec;
    Property Coordinates3d;
    Property Style;
    Property ClassField;
    Property ClassNum;
    Property Palette;
    Property Transparency;
    Property Label1;
    Property Label2;
    Property Label3;
    Property LabelSeparator;
    Property LabelColor;
    Property LabelSize;
    Property LabelEffect;
    Property LabelBackColor;
    Property LabelScaleMin;
    Property LabelScaleMax;
    Property OutlineScale;
    Property VertexScale;
    Property DisplaySectionLength;
    Property MeasureMode;
    Property AverageCount;
    Property DistanceTolerance;
    Property CodePage;
    Property EntityFilter;
    Property XPosField;
    Property YPosField;
    Property ZPosField;
    Property TemplateLayer;
    Property MediaExpr;
    Property FilterExpr;
    Property SelectExpr;
    Property RecordPolicy;
    Property PopupRecordPanel;

    Array<LayerClass*> classes; // owned
    Geometry surveyGeometry; // being recorded by GNSS survey, a part per surveyed part
    int32_t surveyPart = 0; // the part of surveyGeometry that takes the next vertex
    // What the walk journal beside the layer holds of surveyGeometry: the
    // vertex count of each part written, when it was last forced to the
    // disk, and whether the last write failed (told once).
    Array<int32_t> journalParts;
    double journalSynced = 0;
    bool journalFailed = false;
    bool positionsLostTold = false; // positions stopped while recording, told once
    Table table;
    GnssStat measureStat;
    GnssStat pointStat; // used when point information is stored
    int32_t measureTicks = 0;
    Point measurePosition; // the latest position taken, in map coordinates
    int32_t measureState = 0; // 0 idle
    double measureDistance = 0; // of measurePosition from lastStoredPosition
    int32_t sampleCount = 0;
    // Why an average has not taken its first sample ("HRMS 13.3 m is over
    // the 5 m limit"); empty once it runs.
    String averageHeldBack;
    Point lastStoredPosition;
    Point sampleSum;
    double measureTime = 0;
    Record activeRecord; // being created or edited in the attribute form
    bool attribChanged = false;
    // 0 none, 1 a new record from a drawn or surveyed geometry, 2 and 3
    // recaptureRecord surveyed or drawn again.
    int32_t editMode = 0;
    int32_t recaptureRecord = -1;
    Array<SavedExpression> savedExpressions;
    Array<LayerRelation> relations;
    // The last field calculation that changed records.
    String calcExpression;
    String calcField;
    bool calcSelectedOnly = false;
    // Set by a record download of this layer that had to leave out records
    // the service sent (unreadable values, geometry or field list); the
    // layer then holds only part of its records. Each download starts it
    // afresh.
    bool loadedPartially = false;

    // Cloud preparation, recalculation, the field calculator and reloading
    // (LayerCloud.cpp).
    // The six RV system fields, a new RVID for every record, then a save.
    bool PrepareForCloud() override;
    // Reads the data again and puts the saved field definitions back on
    // the fields of the same name; true without reading when unavailable.
    bool Reload() override;
    // kind 1 the field's default function, 2 its calculation, for every
    // shown record; only a record whose stored values changed is written
    // (and so marked for the cloud). True when some record was recalculated
    // and every changed one written, also when none changed. refused lists,
    // by field index, the records (ascending) whose cell, the field's or a
    // calculated dependent's, could not keep its result and stayed as it was.
    bool RecalculateRecords(int kind, int field, std::vector<std::vector<int>>* refused = nullptr);
    // The number of records changed; a change remembers the calculation.
    // The refusals as Table::CalculateField counts them.
    int CalculateField(int field, const char* expression, bool selectedOnly, int* refused = nullptr,
        std::vector<int>* dependentsRefused = nullptr);
    // Set while a field calculation rewrites the records on a worker:
    // drawing and queries leave the layer alone until it is cleared.
    std::atomic<bool> tableInUse {false};

    // East and north come from two chosen fields (a table placed by its
    // coordinate columns): both field properties above 1.
    bool HasCoordinateFields() const { return XPosField.GetInt() > 1 && YPosField.GetInt() > 1; }

    // Geometry recording and GNSS measurement (LayerRecording.cpp).
    // Fills record (not added) from geometry with the vertex-count rule
    // unless skipCheck; mode 1 prepares and clears the record first.
    bool CreateGeometry(const Geometry& geometry, Record& record, const CalculationUnits& units, int mode,
        bool skipCheck);
    // Replaces the geometry of a stored record and recalculates it.
    bool UpdateGeometry(int recordIndex, const Geometry& geometry, const CalculationUnits& units,
        const GnssSnapshot* gnss);
    // Appends the point to part surveyPart of surveyGeometry.
    bool SurveyAddVertex(const Point& point);
    // The surveyed vertex as a record of every point-information layer.
    bool StorePointInfo(const GnssSnapshot* gnss);
    // Takes the position of the snapshot into the survey layer of
    // EditLayers by its MeasureMode; false when the fix was refused.
    static bool Measure(const GnssSnapshot* gnss);

    // A field definition as the project block gave it, with the keys it named.
    struct BlockField {
        LayerField field;
        bool hasAlias = false, hasDescription = false, hasDefault = false, hasCalculate = false, hasVerify = false,
             hasGroup = false, hasAggregate = false;
    };

private:
    // What ReadBlock leaves for OpenData: the block's field definitions, and
    // whether the table is made from them instead of read from a data file.
    Array<BlockField> m_blockFields;
    bool m_tableFromBlock = false;
};
