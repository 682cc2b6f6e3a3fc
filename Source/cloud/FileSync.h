#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/TransferLists.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class Layer;

// Layer files kept up to date from remote folders: a layer's
// RemoteFolderLink names a folder whose "catalog.txt" lists name, size and
// time of each file; the files named like the layer's file and newer than
// it are offered (FileSyncItems(): folder, fileName, url, text4 the label,
// number the size) and the ticked ones downloaded.

// Set while a refresh runs.
std::atomic<bool>& FileSyncBusy();

namespace FileSync {

// One line of a catalogue; false when it does not count (fewer than name,
// size and date).
struct CatalogLine {
    String name;
    unsigned size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
};
bool ReadCatalogLine(const char* line, int length, CatalogLine& out);
// Reads the lines of a catalogue in order until one does not count; visit
// gets each whose file title is title (letter case aside) with its time,
// and answers false to stop.
void ScanCatalog(const char* text, int length, const char* title,
    const std::function<bool(const CatalogLine&, double time)>& visit);
// The part of a path after its last "/", cut at its last ".".
std::string FileTitle(const char* path);

// What the listing needs of a linked layer, read on the interface thread so
// that the catalogues can be fetched on a worker.
struct LinkedLayer {
    std::string name, link, source;
};
std::vector<LinkedLayer> LinkedLayers(const Array<Layer*>& layers);
// Fetches the layers' catalogues into out (any thread; cancel, when given,
// stops a fetch); false when a catalogue could not be fetched or a linked
// layer has no file.
bool CollectRefreshableFiles(const std::vector<LinkedLayer>& layers, Array<FileSyncItem>& out,
    const std::atomic<bool>* cancel = nullptr);
// Interface thread. Refills FileSyncItems() from the layers; false when a
// refresh runs, a catalogue could not be fetched or a linked layer has no
// file.
bool CollectRefreshableFiles(const Array<Layer*>& layers);
// Worker body, FileSyncBusy() held: downloads the ticked entries, then asks
// for the list's rebuild (request 15) and the map's reload (request 1).
void RefreshSelectedFiles();
// Interface thread. Takes FileSyncBusy() (a refresh already running: nothing
// more is done) and runs RefreshSelectedFiles on a worker; the flag is
// cleared in a UI task once it ended, so only the interface thread changes
// it and the list stays whole while the worker reads it. False when no
// thread could start.
bool StartRefresh();

} // namespace FileSync
