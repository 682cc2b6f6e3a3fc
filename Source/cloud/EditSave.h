#pragma once

class LayerVector;

// What the save after an edit of a vector layer did. Every answer but Saved
// has already told the user; the edit stays in the table, marked, and goes
// with the next save.
enum class EditSave {
    Saved,
    Busy,          // a worker held the layers, nothing was written
    LayerFailed,   // the layer's files could not be written
    ProjectFailed, // the layer was saved, its project file was not
    NotAdded,      // new records could not all be added; none were kept
};

inline bool Saved(EditSave r) { return r == EditSave::Saved; }
// The layer's own files hold the edit (its project file may not).
inline bool LayerSaved(EditSave r) { return r == EditSave::Saved || r == EditSave::ProjectFailed; }

// The one save after an edit. It waits for a worker that holds the layers,
// saves the layer (synchronised first when it is a cloud layer) and then the
// project file, once. Off the interface thread (a worker's own step) only
// a synchronisation writes the project file.
EditSave SaveEditedLayer(LayerVector& layer);

// For tools that add records from firstAdded on: when not all of them could
// be added, the added ones go again, so a retry does not store them twice;
// otherwise the layer's bounds are renewed and it is saved as above.
EditSave SaveAddedRecords(LayerVector& layer, int firstAdded, bool allAdded);
