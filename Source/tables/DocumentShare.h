#pragma once

#include "foundation/String.h"

#include <functional>
#include <vector>

class HttpKeptConnection;
class LayerVector;
class Record;

// Sharing the documents of a record: every local document not yet named
// after the record takes a name made of the record's RVID value and goes to
// the web service. The panel hands over a copy of what the walk needs; the
// walk runs on a worker and the results come back on the interface thread.
namespace DocumentShare {

struct Item {
    String text; // relative to the base folder, or a URL
    int mark = 0; // 1: marked by the user, left as it is
    bool named = false; // already carries the record's name
    bool failed = false; // the walk tried to upload it and the upload failed
};

struct Job {
    String baseFolder; // ends in "/"
    String recordId; // the RVID value; empty: nothing is shared
    String serviceUrl; // the web service's base address
    std::vector<Item> items;
};

// The RVID value of the layer's record, read on the interface thread.
// Empty when the layer was never synchronised, has no RVID field (by name,
// else by alias, without regard to case) or the value cannot start a file
// name.
String RecordId(LayerVector* layer, const Record& record);

// Moves one document to the record's next free name beside it and uploads
// it. When the upload fails the file goes back to its old name, so the item
// still names it and a later share tries again (newText stays empty; it
// names the file only when the old name was taken meanwhile). False,
// nothing moved, for a text that names no file under the base folder. The
// upload goes over kept, the connection of the job's whole walk; failed
// tells a failed upload from a text that names nothing to send.
bool ShareDocument(const Job& job, const char* text, String& newText, HttpKeptConnection& kept, bool& failed);

// The walk over the items in list order; the items shared take their new
// texts. Answers every item's text joined by ";".
String ShareItems(Job& job);

// Takes the busy flag and starts the walk on a worker; false (nothing
// starts) when the flag is held. The progress shows "Uploading documents
// ... ". done runs on the interface thread with the walked job and the list
// text, then the flag is cleared. Documents whose upload failed are named
// on a warning card first.
using Done = std::function<void(const Job& job, const String& list)>;
bool StartShare(Job job, Done done);

} // namespace DocumentShare
