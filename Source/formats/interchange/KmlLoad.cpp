#include "formats/interchange/Kml.h"

#include "coords/Grid.h"
#include "features/Field.h"
#include "formats/interchange/KmlDocument.h"
#include "formats/interchange/KmzArchive.h"
#include "foundation/File.h"
#include "raster/LayerRaster.h"
#include "foundation/CallTrace.h"
#include "foundation/Downloads.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "layers/LayerFactory.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kKindNames[] = { "", "points", "lines", "areas" };

std::atomic<uint64_t> g_importBudget { KML::kImportBudget };

// What one import may still read: the document, the documents it links and
// the overlay images it takes out of archives.
struct ImportBudget {
    uint64_t left = g_importBudget.load();

    bool Take(int64_t bytes)
    {
        if (bytes < 0 || uint64_t(bytes) > left)
            return false;
        left -= uint64_t(bytes);
        return true;
    }
};

// A file name in folder not taken yet: base.map, base_2.map, ...
std::string FreeSource(const std::string& folder, const std::string& base, std::vector<std::string>& taken)
{
    std::string clean;
    for (char c : base)
        clean += (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>'
                     || c == '|' || static_cast<unsigned char>(c) < 32)
            ? '_'
            : c;
    if (clean.empty() || clean == "." || clean == "..")
        clean = "kml";
    for (int n = 1;; ++n) {
        // The project folder ends in "/" already; a doubled one would be
        // written into the project as a path from the root.
        const char* slash = !folder.empty() && folder.back() == '/' ? "" : "/";
        std::string name = folder + slash + clean + (n > 1 ? "_" + std::to_string(n) : "") + ".map";
        bool used = FileExists(name.c_str()) != 0;
        for (const std::string& t : taken)
            used = used || t == name;
        if (!used) {
            taken.push_back(name);
            return name;
        }
    }
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The overlay's image as a raster layer placed by its rotated box; null
// (after a message) when the image cannot be found or read. Images from a
// KMZ are written into the project folder under a fresh name.
Layer* MakeOverlay(const KmlDocument& doc, const KmlOverlay& o, Map* map, const std::string& projectFolder,
    std::vector<std::string>& taken, ImportBudget& budget)
{
    const std::string href = o.href;
    const std::string lower = Lower(href);
    const bool png = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
    const bool jpg = (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".jpg") == 0)
        || (lower.size() > 5 && lower.compare(lower.size() - 5, 5, ".jpeg") == 0);
    if ((!png && !jpg) || !KmzArchive::IsSafeName(href) || href.find("://") != std::string::npos) {
        LogMessage(LogWarning, "Ground overlay skipped!", href.c_str());
        return nullptr;
    }
    std::string source;
    const KmzArchive::Entry* entry = nullptr;
    if (doc.archive) {
        for (const KmzArchive::Entry& e : doc.archive->GetEntries())
            entry = e.name == href ? &e : entry;
    }
    if (entry) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!budget.Take(entry->size)) {
            LogMessage(LogWarning, "Ground overlay skipped!", "The import's size limit is reached.");
            return nullptr;
        }
        if (!doc.archive->Extract(*entry, bytes, error)) {
            LogMessage(LogWarning, "Ground overlay skipped!", error.c_str());
            return nullptr;
        }
        const size_t slash = href.find_last_of('/');
        std::string base = slash == std::string::npos ? href : href.substr(slash + 1);
        base = base.substr(0, base.find_last_of('.'));
        std::string target = FreeSource(projectFolder, base, taken);
        target = target.substr(0, target.size() - 4) + (png ? ".png" : ".jpg");
        File out;
        bool ok = out.Open(target.c_str(), File::kWrite | File::kCreateNew, 1209)
            && out.WriteExact(bytes.data(), static_cast<int>(bytes.size()));
        ok = out.Close() && ok;
        if (!ok) {
            LogMessage(LogWarning, "Ground overlay skipped!", target.c_str());
            return nullptr;
        }
        source = target;
    } else {
        source = doc.folder + "/" + href;
    }
    std::unique_ptr<Layer> layer(CreateLayer(png ? "RasterPng" : "RasterJpg", map));
    auto* raster = dynamic_cast<LayerRaster*>(layer.get());
    if (!raster) {
        LogMessage(LogWarning, "Ground overlay skipped!", "Raster layers are not available.");
        return nullptr;
    }
    raster->Source.SetText(source.c_str());
    raster->Name.SetText(o.name.empty() ? href.c_str() : o.name.c_str());
    if (!raster->Open()) {
        LogMessage(LogWarning, "Ground overlay skipped!", source.c_str());
        return nullptr;
    }
    // The box's corners turned by rotation (degrees, counter-clockwise)
    // about its centre, then brought into the map's grid.
    const double cx = (o.east + o.west) / 2, cy = (o.north + o.south) / 2;
    const double hx = (o.east - o.west) / 2, hy = (o.north - o.south) / 2;
    const double t = o.rotation * 3.14159265358979323846 / 180;
    const double sx[4] = { -hx, hx, hx, -hx }, sy[4] = { -hy, -hy, hy, hy };
    double corners[4][2];
    Grid wgs84;
    Grid* grid = map->GetGrid();
    for (int i = 0; i < 4; ++i) {
        Point p { cx + sx[i] * std::cos(t) - sy[i] * std::sin(t), cy + sx[i] * std::sin(t) + sy[i] * std::cos(t), 0 };
        if (grid && Grid::Tran(wgs84, *grid, p, false) == 0) {
            LogMessage(LogWarning, "Ground overlay skipped!", href.c_str());
            return nullptr;
        }
        corners[i][0] = p.x;
        corners[i][1] = p.y;
    }
    if (!raster->SetCornerPoints(corners[0], corners[1], corners[2], corners[3])) {
        LogMessage(LogWarning, "Ground overlay skipped!", href.c_str());
        return nullptr;
    }
    return layer.release();
}

// Appends what other holds, its folders hung below parent.
void Merge(KmlDocument& doc, KmlDocument& other, int parent)
{
    const int base = static_cast<int>(doc.folders.size());
    for (KmlFolder f : other.folders) {
        f.parent = f.parent < 0 ? parent : f.parent + base;
        doc.folders.push_back(f);
    }
    for (KmlPlacemark& p : other.placemarks) {
        p.folder = p.folder < 0 ? parent : p.folder + base;
        doc.placemarks.push_back(std::move(p));
    }
    for (KmlOverlay& o : other.overlays) {
        o.folder = o.folder < 0 ? parent : o.folder + base;
        doc.overlays.push_back(std::move(o));
    }
    doc.styles.insert(doc.styles.end(), other.styles.begin(), other.styles.end());
    doc.styleMaps.insert(doc.styleMaps.end(), other.styleMaps.begin(), other.styleMaps.end());
    doc.badCoordinates += other.badCoordinates;
}

constexpr int kMaxLinkDepth = 3;
constexpr int kMaxLinks = 100;

// Follows the network links: entries of the same KMZ, files beside the KML,
// and http/https addresses fetched into the project folder; at most three
// levels deep and a hundred links, each once. A link that cannot be read is
// reported and passed over.
void FollowLinks(KmlDocument& doc, const std::string& projectFolder, ImportBudget& budget)
{
    struct Pending {
        std::string href;
        int depth;
        std::shared_ptr<KmzArchive> archive;
        std::string folder;
    };
    std::deque<Pending> queue;
    for (const std::string& href : doc.networkLinks)
        queue.push_back({ href, 1, doc.archive, doc.folder });
    std::vector<std::string> seen;
    int count = 0;
    while (!queue.empty()) {
        Pending link = std::move(queue.front());
        queue.pop_front();
        if (link.depth > kMaxLinkDepth || count >= kMaxLinks)
            continue;
        bool known = false;
        for (const std::string& s : seen)
            known = known || s == link.href;
        if (known)
            continue;
        seen.push_back(link.href);
        ++count;
        const std::string lower = Lower(link.href);
        KmlDocument sub;
        std::string error;
        bool ok = false;
        if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
            const std::string name = "kmllink_" + std::to_string(count) + ".kml";
            const std::string local = projectFolder + "/" + name;
            ok = DownloadFile(link.href.c_str(), "", "", projectFolder.c_str(), name.c_str(), false,
                TransferLimits::kKmlLink);
            if (ok && !budget.Take(GetFileSize(local.c_str()))) {
                DeletePath(local.c_str());
                ok = false;
            }
            ok = ok && sub.Load(local.c_str(), error);
        } else if (lower.find("://") == std::string::npos && KmzArchive::IsSafeName(link.href)) {
            const KmzArchive::Entry* entry = nullptr;
            if (link.archive) {
                for (const KmzArchive::Entry& e : link.archive->GetEntries())
                    entry = e.name == link.href ? &e : entry;
            }
            if (entry) {
                std::vector<uint8_t> bytes;
                ok = budget.Take(entry->size) && link.archive->Extract(*entry, bytes, error);
                if (ok) {
                    ok = sub.ParseBytes(bytes, error);
                    sub.archive = link.archive;
                    sub.folder = link.folder;
                }
            } else if (!link.archive) {
                const std::string local = link.folder + "/" + link.href;
                ok = budget.Take(GetFileSize(local.c_str())) && sub.Load(local.c_str(), error);
            }
        }
        if (!ok) {
            LogMessage(LogWarning, "Network link skipped!", link.href.c_str());
            continue;
        }
        for (const std::string& href : sub.networkLinks)
            queue.push_back({ href, link.depth + 1, sub.archive, sub.folder });
        Merge(doc, sub, -1);
    }
}

} // namespace

bool KML::LoadKml(Map* map, MapView*, const char* path)
{
    CallTrace trace("KML::Load");
    if (!map || !path) {
        LogMessage(LogError, "File cannot be loaded!", path ? path : "");
        return false;
    }
    ImportBudget budget;
    const int64_t size = GetFileSize(path);
    if (size > 0 && !budget.Take(size)) {
        LogMessage(
            LogError, "File cannot be loaded!", (std::string(path) + ": the file is too large.").c_str());
        return false;
    }
    KmlDocument doc;
    std::string error;
    if (!doc.Load(path, error)) {
        LogMessage(LogError, "File cannot be loaded!", (std::string(path) + ": " + error).c_str());
        return false;
    }
    String folder;
    if (!map->GetProjectFolder(&folder)) {
        LogMessage(LogError, "File cannot be loaded!", "The project has no folder for the imported layers.");
        return false;
    }
    FollowLinks(doc, folder.GetText(), budget);
    Grid wgs84;
    Grid* grid = map->GetGrid();

    // (folder, kind) -> placemark geometries, in document order.
    std::map<std::pair<int, int>, std::vector<std::pair<const KmlPlacemark*, const KmlGeometry*>>> groups;
    std::vector<std::pair<int, int>> order;
    size_t withoutGeometry = 0;
    for (const KmlPlacemark& p : doc.placemarks) {
        withoutGeometry += p.geometries.empty() ? 1 : 0;
        for (const KmlGeometry& g : p.geometries) {
            const auto key = std::make_pair(p.folder, g.kind);
            if (!groups.count(key))
                order.push_back(key);
            groups[key].emplace_back(&p, &g);
        }
    }
    std::vector<std::unique_ptr<LayerVector>> made;
    std::vector<std::string> taken;
    for (const auto& key : order) {
        std::unique_ptr<Layer> layer(CreateLayer("VectorMap", map));
        auto* vector = dynamic_cast<LayerVector*>(layer.get());
        if (!vector) {
            LogMessage(LogError, "File cannot be loaded!", "MAP layers are not available.");
            return false;
        }
        layer.release();
        made.emplace_back(vector);
        const std::string base = key.first >= 0 && !doc.folders[key.first].name.empty()
            ? doc.folders[key.first].name
            : "kml";
        const std::string name = base + " " + kKindNames[key.second];
        vector->Name.SetText(name.c_str());
        vector->Source.SetText(FreeSource(folder.GetText(), name, taken).c_str());
        vector->geomType = key.second;
        // In a lon/lat map the table's default of three decimals would cut
        // degrees to a hundred metres; eight are about a millimetre.
        constexpr int kDegreeDecimals = 8;
        if (grid && grid->projectionType == ProjGeographic && vector->table.precision < kDegreeDecimals)
            vector->SetGeomDec(kDegreeDecimals);
        Table& table = vector->table;
        table.AddField("Name", ValueString, 254, 0, 0, nullptr, false);
        table.AddField("Description", ValueString, 254, 0, 0, nullptr, false);
        table.AddField("Style", ValueString, 64, 0, 0, nullptr, false);
        const auto& items = groups[key];
        for (const auto& [p, g] : items) {
            if (const KmlSchema* schema = doc.FindSchema(p->schemaUrl)) {
                for (const std::string& field : schema->fields) {
                    if (!field.empty() && table.FindField(field.c_str()) < 0)
                        table.AddField(field.c_str(), ValueString, 254, 0, 0, nullptr, false);
                }
            }
            for (const auto& [dataName, value] : p->data) {
                if (!dataName.empty() && table.FindField(dataName.c_str()) < 0)
                    table.AddField(dataName.c_str(), ValueString, 254, 0, 0, nullptr, false);
            }
        }
        // One class per style used, keyed by the Style field. Placemarks
        // without a style draw in the layer's default class, first, whose
        // empty value their empty Style field matches.
        std::vector<std::string> styles;
        bool unstyled = false;
        for (const auto& item : items) {
            const std::string& url = item.first->styleUrl;
            bool known = false;
            for (const std::string& s : styles)
                known = known || s == url;
            if (!known && !url.empty())
                styles.push_back(url);
            unstyled = unstyled || url.empty();
        }
        if (unstyled && vector->CreateDefaultClass())
            vector->classes[0]->Value.SetText("");
        if (!styles.empty()) {
            vector->ClassField.SetInt(2 + 2);
            for (const std::string& url : styles) {
                LayerClass* c = vector->AddClass();
                if (!c)
                    continue;
                c->Value.SetText(url.c_str());
                c->Label.SetText(url.size() > 1 && url[0] == '#' ? url.c_str() + 1 : url.c_str());
                if (const KmlStyle* s = doc.FindStyle(url)) {
                    c->LineColor.SetInt(static_cast<int>(s->lineColour));
                    c->LineSize.SetReal(s->lineWidth);
                    c->FillColor.SetInt(static_cast<int>(s->polyColour));
                    c->SymbolColor.SetInt(static_cast<int>(s->iconColour));
                }
            }
        }
        vector->Label1.SetInt(2);
        Record record;
        table.Populate(record);
        for (const auto& [p, g] : items) {
            record.Clear();
            record.SetText(0, p->name.c_str());
            record.SetText(1, p->description.c_str());
            record.SetText(2, p->styleUrl.c_str());
            for (const auto& [dataName, value] : p->data) {
                const int at = table.FindField(dataName.c_str());
                if (at >= 0)
                    record.SetText(at, value.c_str());
            }
            record.geometry.Init(g->kind);
            for (const std::vector<Point>& ring : g->rings) {
                GeometryPart part;
                for (Point pt : ring) {
                    if (grid && Grid::Tran(wgs84, *grid, pt, false) == 0) {
                        LogMessage(LogError, "File cannot be loaded!", "A coordinate lies outside the map's system.");
                        return false;
                    }
                    part.Add(pt);
                }
                record.geometry.parts.Add(part);
            }
            if (!table.AddRecord(record, WriteLoad)) {
                LogMessage(LogError, "File cannot be loaded!", path);
                return false;
            }
        }
        vector->RecalcBound();
    }
    std::vector<std::unique_ptr<Layer>> overlays;
    for (const KmlOverlay& o : doc.overlays) {
        if (Layer* layer = MakeOverlay(doc, o, map, folder.GetText(), taken, budget))
            overlays.emplace_back(layer);
    }
    // A placemark without a geometry has no layer to go to: the user is
    // told how many were left out.
    if (withoutGeometry > 0) {
        const std::string count = std::to_string(withoutGeometry)
            + (withoutGeometry == 1 ? " placemark without geometry was" : " placemarks without geometry were")
            + " not imported!";
        LogMessage(LogWarning, count.c_str(), path);
    }
    for (auto& layer : made)
        map->Append(layer.release());
    for (auto& layer : overlays)
        map->Append(layer.release());
    return true;
}

void KML::SetImportBudget(uint64_t bytes)
{
    g_importBudget = bytes ? bytes : kImportBudget;
}
