#pragma once

#include "coords/Grid.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "raster/LayerRaster.h"
#include "raster/RasterPng.h"

#include <memory>
#include <vector>

// One layer of a WMS capabilities document: a node of a first-child,
// next-sibling tree. A node owns its first child and its next sibling.
struct WMSLayerItem {
    String Name; // empty: a group that cannot be requested
    String Title;
    String Abstract;
    String Srs; // digits of the chosen EPSG code
    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;
    WMSLayerItem* Next = nullptr;
    WMSLayerItem* FirstChild = nullptr;
    bool Selected = false;

    // The node and its whole subtree.
    void Select(bool selected);
    // Only leaves count; the flags are only ever set to true.
    void GetSelectedState(bool& someUnselected, bool& someSelected) const;
    // Frees the node, its subtree and its following siblings (without
    // recursion, so a very deep tree cannot exhaust the stack).
    void DeleteTree();
};

// A raster layer drawn from the maps of a Web Map Service (1.1.1, 1.3.0).
class RasterWMS final : public LayerRaster {
public:
    RasterWMS();
    ~RasterWMS() override;

    // The pixels always come from downloaded tiles.
    bool Open() override { return true; }
    bool LoadBlock(RasterBlock*) override { return false; }
    // Tiles of the view from the cache under "Background/", missing and
    // outdated ones requested in the background.
    int Draw(Canvas* canvas) override;
    // The service's feature info about the query's label point, asked on a
    // worker by the caller.
    void AskInfo(Geometry* query, std::vector<InfoAsk>* asks) override;
    bool ReadBlock(File* file, String* line, int mode) override;

    // Fetches the capabilities into the cache folder and reads them: 0 no
    // cache folder or copy, 1 read, 2 not usable (the text is in
    // FailedResponse), 3 offline without a copy, 4 download failed.
    int DownloadLayers();
    // One cached tile onto the canvas; false (the file deleted) when it is
    // no picture.
    bool DrawTile(int column, int row, int level, double tileSide, const char* path, Canvas* canvas);
    // The layer bound from the service box taken as longitude and latitude.
    void RefreshBound();
    // Capabilities again after the map's system changed, keeping the top
    // level's selection.
    void ReprocessWMSmeta();
    // data root + "Background/" + one safe component made of the host and
    // the layer's name + "/".
    String CacheFolder() const;
    // Tile level and side for span service units over 384 pixels.
    static int ChooseLevel(double span, double& side);

    // ServiceGrid for an EPSG code: 23700 built in, otherwise the catalogue
    // record of exactly that code. False (grid unchanged) when none.
    bool SetProjectionByEpsg(int epsg);
    // Adds the selected nodes of the tree from node (its subtree and its
    // following siblings) to layerNames and box, and sets "EPSG".
    void ProcessSelectedLayers(WMSLayerItem* node, String& layerNames, double box[4]);

    // Capabilities text into the tree and the properties; false when it is
    // not a usable document (the layer is then left without a tree).
    bool ProcessCapabilitiesXML(const String& xml);
    bool ProcessV11XML(const String& xml);
    bool ProcessV13XML(const String& xml);
    // The service's message out of FailedResponse into message (FailedResponse
    // is emptied then); message untouched when there is none. Always false:
    // the caller judges by the message.
    bool SearchForWMSError(String& message);

    // Requests the GetMap tile (column, row) of side tileSide (service
    // units) in the background into folder/fileName; true only when the file
    // is at path when the call returns.
    bool DownloadTile(int column, int row, double tileSide, const char* folder, const char* fileName,
        const char* path);

    // The request of the service's plain-text answer about the map point
    // (x, y): a 256 x 256 pixel query at the resolution of the last draw,
    // centred on the point.
    bool FeatureInfoAddress(double x, double y, String& url);

    static void Register();

    int32_t BlockCacheKey = 0;
    double CreatedTime = 0;
    Property URL;
    bool UrlIsSecure = false;
    String UrlHost;
    int32_t UrlPort = 80;
    String UrlPath;
    bool UrlHasQuery = false;
    Property GetMapURL;
    Property LoginName;
    Property Password;
    Property EPSG;
    Property MinX;
    Property MinY;
    Property MaxX;
    Property MaxY;
    Property Version;
    Property InfoType;
    Property LayerNames;
    Property IgnoreGetUriCapabilities;
    WMSLayerItem* LayerTree = nullptr;
    Grid* MapGrid = nullptr;
    Grid ServiceGrid;
    RasterPng TileImage;
    Array<String> SrsList;
    String FailedResponse;
    double TileGroundSize = 0;

private:
    void SplitLayerUrl();
    // Set by DownloadLayers when a new copy was stored.
    bool CapabilitiesArrived = false;
    bool ReadCapabilities(const String& xml, bool v13);
    // "LayerNames" as a query value: each name percent-encoded, the commas
    // between them kept.
    void AppendLayerList(String& url) const;
    // The login goes only to the scheme, host and port of "URL".
    bool SameServerAsUrl(const char* address) const;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
