#pragma once

#include "coords/Projection.h"
#include "foundation/String.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecords.h"

#include <atomic>

struct GnssSnapshot;
struct Point;
class VectorLog;

// The project document: the root group of the layer tree with the map's own
// properties, its coordinate system and the hits of the last info query.
// The project file itself is read and written by LoadProject and
// SaveProject below (the Layer virtual block operations answer false).
class Map : public LayerGroup {
public:
    Map();
    ~Map() override;

    int Draw(Canvas* canvas) override;
    Grid* GetGrid() override;
    // The open project's path, when it names an existing file.
    bool GetProjectPath(String* out) override;
    const char* GetMapId() override;
    bool ReadBlock(File* file, String* line, int mode) override;
    bool SaveProject(File* file, int indent, int mode) override;
    bool PrepareForCloud() override;

    // Empties the map for a new or reloaded project: children deleted, a
    // new ID, name set, no cloud state. Projection and project path stay.
    void Erase(const char* name);
    using LayerGroup::Erase;
    bool GetProjectFolder(String* out);
    bool SetProjectPath(const char* path);
    // False with the Source of the first editable vector layer whose file
    // lies outside the project folder.
    bool CheckCloudUploadPath(String* out);
    // Fills the empty survey, drawing, COGO and GIS pointers when exactly
    // one editable candidate exists.
    void SetEditLayers();
    // The catalogue's entry 3816 as the map's grid.
    bool SetImportProjection();

    // The project file (".rvp", ".rvj"). Saving goes through a temporary
    // file renamed over the old one; a failure leaves the old file and
    // answers false. Loading does not empty the map first.
    bool SaveProject(const char* file, int mode);
    bool LoadProject(const char* file, int* changedRecordsOut, int* changedLayersOut, int mode);
    // The private group's own file, "PRIVATE/layers.rvpriv" beside the
    // project file.
    bool SavePrivateGroup();
    bool LoadPrivateGroup();
    LayerGroup* GetPrivateGroup();
    void GetPrivateGroupPath(String* out);

    // The position log (VectorLog.cpp). The day's log layer, found or made
    // first in the tree and saved; null without a project folder.
    VectorLog* GetPositionLogLayer(bool geographic);
    VectorLog* GetPositionLogLayer(bool geographic, double now);
    // The text log of a project whose "Parlagfu" names one: the project
    // folder, that name and ".log"; false when there is none or the name is
    // not a plain file name.
    bool GetPositionTextLogPath(String* out);
    // What the GNSS refresh does with a position while "GnssLog" is on: the
    // day's layer takes it, then the text log when the project has one.
    // The number LogPosition answered (0 when no layer).
    int LogGnssPosition(const Point& position, const GnssSnapshot& gnss, bool geographic);

    int GetChangedLayers() const { return changedLayers; }
    int GetChangedRecords() const { return changedRecords; }

    // The map's properties after the Layer part's ID; Name and
    // LastRefreshTime are the Layer part's objects.
    Property Source;
    Property GeomDec;
    Property Scale;
    Property East;
    Property North;
    Property Scalebar;
    Property GridSwitch; // key "Grid"
    Property CdtFile;
    Property BackColor;
    Property OwnerUser;
    Property Parlagfu;
    Property LogoUrl;

    Projection projection;
    Array<InfoHit> infoHits;

private:
    bool SaveProjectTo(const char* file, int mode);
    void WriteTemplateLayers();
    bool SavePrivateGroupFor(const char* projectFile);
    bool LoadPrivateGroupFor(const char* projectFile);
    void PrivateGroupPathFor(const char* projectFile, String* out);
};

// The process-wide project state.
// The open project file's path; empty while none is open.
String& CurrentProjectPath();
// Set by project loads and the cloud workers, read by the interface thread.
std::atomic<bool>& CloudProjectOpen();
// True unless the open cloud project belongs to another user.
bool ProjectOwner();
std::atomic<bool>& MapDrawing(); // while Map::Draw runs
