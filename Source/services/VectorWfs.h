#pragma once

#include "layers/ExtentReload.h"
#include "layers/LayerVector.h"

#include <atomic>
#include <memory>
#include <mutex>

// A vector layer whose records come from a WFS 1.0.0 server: the feature
// types of its capabilities, the fields of the chosen type's schema and the
// features of the area in view as GeoJSON. It keeps no data file.
//
// Features are fetched on the map view's reload worker into a table of the
// worker's own; the interface thread swaps the rows in, so drawing never
// meets a half-built table.
class VectorWFS final : public LayerVector, public ExtentReload {
public:
    VectorWFS();
    ~VectorWFS() override;

    // Interface thread: the feature types into the "Layer" choices (the
    // first one chosen), "EPSG" and the union of their boxes.
    bool GetCapabilities();
    // The fields of the chosen feature type's schema replace the table's.
    bool DescribeFeatureType();
    // The two requests apart from the layer: made on the interface thread,
    // sent on a worker (a set stop ends them); their answers go to
    // ReadCapabilities and TakeSchema on the interface thread.
    struct Ask {
        String url;
        String user;
        String password;
    };
    Ask AskCapabilities();
    Ask AskSchema();
    static bool Send(const Ask& ask, String& answer, const std::atomic<bool>* stop);
    bool TakeSchema(const String& answer);
    // Expires with the layer: a worker's completion checks it first.
    std::weak_ptr<int> Lifetime() const { return m_alive; }
    // Field type of a schema type name ("xsd:" is removed in place); 0 for
    // a type that makes no field.
    static int GetFieldType(String& typeName);
    // The features of the chosen type (within extent when given: min east,
    // min north, max east, max north); the rows reach the table through the
    // interface thread's task queue.
    bool GetFeature(const double* extent);
    // GetFeature unless extent lies inside the last fetched area and that
    // answer was not cut by "MaxFeatures".
    bool Load(const double* extent) override;
    bool LoadExtent(const double extent[4]) override { return Load(extent); }
    // A WFS layer has no data file.
    bool Save(Table* other = nullptr) override;

    static void Register();

    // Readers of the answers, apart from the requests (tests, fuzzing).
    // ReadSchema fills out's fields; ReadFeatures appends a record per
    // feature to out (fields already there) and gives the geometry kind of
    // the last feature with a type.
    static bool ReadSchema(const String& xml, Table& out);
    // The capabilities part of GetCapabilities, on an answer already read.
    bool ReadCapabilities(const String& xml);
    static bool ReadFeatures(const char* json, Table& out, int* geomType);

    Property URL;
    Property LoginName;
    Property Password;
    Property TypeName; // "Layer": the chosen feature type
    Property MaxFeatures;
    Property MaxFeaturesMobile;
    Property EPSG;
    Property MinX;
    Property MinY;
    Property MaxX;
    Property MaxY;

    // The area of the last successful GetFeature with an extent.
    double LoadedExtent[4] = { 0, 0, 0, 0 };

private:
    struct Request {
        String url;
        String user;
        String password;
        String typeName;
        int maxFeatures = 0;
        int precision = 2;
        Array<Field*> fields; // copies, owned
        ~Request();
    };
    void CopyRequest(Request& out);
    // Puts the worker's table into the layer (interface thread).
    void TakeFeatures(Table& fresh, int geomType);
    void ErrorPath(String& out);

    std::mutex m_lock; // the request properties and LoadedExtent
    std::atomic<int> m_loadedCount { 0 };
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
