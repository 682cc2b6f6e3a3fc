#pragma once

#include "foundation/Point.h"
#include "layers/LayerVector.h"

struct GnssSnapshot;
class VectorLog;

// Where a position log keeps its records on disk: the MAP/TAB storage of
// the vector formats, which lie above the layers and install it at start.
// Without one a log lives in memory and its saves answer false.
class VectorLogStorage {
public:
    virtual bool Save(VectorLog& layer, Table* other) = 0;
    virtual bool Load(VectorLog& layer, const double* extent) = 0;

protected:
    ~VectorLogStorage() = default;
};

// Installs the storage (null: none). Done once at start.
void SetVectorLogStorage(VectorLogStorage* storage);

// The day's GNSS position log: a point layer of type 11 that gains one
// record per accepted position and draws a grey trail through the last 256.
class VectorLog final : public LayerVector {
public:
    VectorLog();
    ~VectorLog() override;

    // The trail, then the positions as any vector layer draws them; nothing
    // without a canvas or a record to prepare.
    int Draw(Canvas* canvas) override;
    bool Save(Table* other = nullptr) override;
    bool Load(const double* extent) override;
    // ID, the position (Lon/Lat/Height or East/North/Elev), Pdop, Sats,
    // Hrms, Vrms and GnssTime; always true.
    bool CreateDefaultFields(bool geographic) override;
    // One "PositionLog" class with symbol 1010 when there is none.
    bool CreateDefaultClass() override;

    // Appends the position (map coordinates) as a record: 0 when nothing
    // was appended, else 1, or on every tenth the result of the save.
    int LogPosition(const Point& position, const GnssSnapshot& receiver);
    // Appends one checksummed line to the text log at path, creating it
    // with its header; true when the line and its line end were written.
    static bool LogPfPosition(const Point& position, const GnssSnapshot& receiver, const char* path);
    // The text log's line for a position, without the line end; false for
    // a position or time that is no finite number.
    static bool FormatPfLine(const Point& position, const GnssSnapshot& receiver, String& out);

    // Registers "VectorLog" in the layer factory.
    static void Register();

    int32_t positionsSinceSave = 0;
    // Set when the day's file exists but could not be read: the layer then
    // records nothing, so no save can write over that file.
    bool loadFailed = false;

private:
    // The record each position is built in, kept so its cells and buffers
    // are not made anew every second.
    Record m_position;
};
