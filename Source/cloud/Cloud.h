#pragma once

#include "cloud/EditSave.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <atomic>
#include <functional>

class Layer;
class LayerGroup;
class LayerVector;
class Map;
class Record;
class Table;

// The field indexes of the system fields RVID, RVCREATE, RVTERM, RVACTION
// and RVUSER in a layer's table (-1 when missing). Each caller of the layer
// save owns one; the record download fills it.
struct SyncFieldIndex {
    int id = -1;
    int create = -1;
    int term = -1;
    int action = -1;
    int user = -1;
};

// One entry of the cloud project list.
struct CloudProjectInfo {
    String id;
    String name;
    String third;
    double lastChange = 0;
    int64_t size = 0;
    int count = 0;
    int kind = 2; // came from the service
    String owner;
};

class HttpKeptConnection;

// The client of the cloud project service. Every operation is one
// synchronous request and reply on its caller's thread; none keeps state
// between calls, none throws.
namespace Cloud {

// The service address with path appended; false (and a note) when the
// configured address may not carry the credentials: only https, or plain
// http to a loopback address.
bool MakeAddress(const char* path, String& out);

// The common head of a request body: {"username":U,"password":P and, with
// device, ,"deviceId":D. No closing brace.
void AppendBodyHead(String& body, bool device);
// ,"deviceId":D
void AppendDeviceId(String& body);

// One exchange: posts body to the service address + path. False when the
// address is refused or the exchange failed; reply then holds what arrived.
// A set cancel flag ends the exchange (work the user may stop).
bool Post(const char* path, const String& body, String& reply, const std::atomic<bool>* cancel = nullptr);
// The same on kept, when given: a run of requests (a transfer's chunks)
// makes one connection, not one each.
bool Post(const char* path, const String& body, String& reply, HttpKeptConnection* kept);
// Why the last Post of this thread or the reading of its reply failed, as a
// sentence for the user; empty when nothing failed.
const char* LastFailure();

// Reads a reply by the common rules: it must be a JSON object; "success"
// and "errorMsg" of the outermost object are handled here (a non-empty
// errorMsg becomes an error box); every other token goes to own with its
// kind, name, value and the reader's depth, which answers false to fail the
// reading. True at the end of input with the success flag set.
using ReplyHandler = std::function<bool(int token, const String& name, const String& value, int depth)>;
// With errorCode, a value "errorCode" is read into it (0 until then) and the
// errorMsg of code 5002 is silent.
bool ReadReply(const String& reply, bool successStart, const ReplyHandler& own, int* errorCode = nullptr);

// A line of the cloud log: title ": " detail.
void Log(const char* title, const char* detail = nullptr);
// The begin line of an operation: eight hyphens, a line break, name
// " Begin", with the time.
void LogBegin(const char* name);
// "\t" name " End" with the time.
void LogEnd(const char* name);

// True when the service answered the time query with more than 18 bytes.
bool GetUtcTime();
// What the service says of a project; Unasked before any question.
enum class ProjectCheck { Unasked, NoAnswer, NotInCloud, InCloud };
ProjectCheck CheckProject(const char* projectId);

// Fills list with the user's cloud projects (emptied first).
bool GetProjects(Array<CloudProjectInfo>& list);
// The reading of a project list reply: appends its projects to list.
bool ReadProjects(const String& reply, Array<CloudProjectInfo>& list);
// Sends the project's text (and code dictionary) as a new cloud project
// (asNew) or as a new version of the map's one.
bool UploadProject(Map* map, const char* name, bool asNew);
// Fetches a project's text; a "Begin Cdt" part goes to codeDictionary.
bool DownloadProject(const char* projectId, const char* lastRefreshTime, String& projectText,
    String& codeDictionary, String& timestamp, bool checkOut);

// Sends the records marked "I", "U" or "D" (all records in import mode)
// in batches; accepted records become "O" (deleted ones go).
bool UploadRecords(const char* projectId, const char* layerId, Table& table, bool importMode);
// What a records download came to.
enum class RecordsDownload {
    Done,
    Refused, // no layer, the table busy, or a bad reply
    MissingSystemField, // nothing asked
    ExchangeFailed,
};
// Asks for the records changed since lastRefreshTime, page by page, and
// applies them.
RecordsDownload DownloadRecords(SyncFieldIndex& index, const char* projectId, const char* layerId,
    const char* lastRefreshTime, LayerVector* layer, String& timestamp, bool firstDownload);
// Applies one downloaded record to the layer's table. positions, when
// given, maps each folded RVID to its first live slot and is kept up to
// date; null scans the slots.
struct IdIndex;
bool SetRecord(const SyncFieldIndex& index, const Array<int>& columnMap, const char* id, const char* created,
    const char* term, const char* action, const char* user, const char* values, const char* geometry,
    Record& record, LayerVector* layer, bool appendOnly, IdIndex* positions = nullptr);

// The save step after every edit of a vector layer: for a cloud layer,
// download, upload, then the layer file and (after a working
// synchronisation, with a map) the project file. Saved, Busy (a worker held
// the layers, nothing written) or LayerFailed, by the layer's own save.
EditSave SaveVectorLayer(SyncFieldIndex& index, LayerVector* layer, LayerGroup* map);
// The save step for every cloud layer of the map, then the project file.
bool RefreshLayers(SyncFieldIndex& index, LayerGroup* map);
// Downloads the project's text and code dictionary, rewrites both files and
// reloads the map, keeping each layer's refresh time.
bool RefreshProject(const char* projectPath, Map* map);

} // namespace Cloud
