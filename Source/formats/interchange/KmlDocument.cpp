#include "formats/interchange/KmlDocument.h"

#include "formats/interchange/KmzArchive.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/XmlReader.h"

#include <cstdlib>
#include <cstring>

namespace {

// A KML colour text "aabbggrr"; fallback when it is not hexadecimal.
uint32_t ParseColour(const std::string& text, uint32_t fallback)
{
    size_t start = text.find_first_not_of(" \t\r\n#");
    if (start == std::string::npos)
        return fallback;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + start, &end, 16);
    return end != text.c_str() + start ? static_cast<uint32_t>(v) : fallback;
}

double ParseNumber(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// "lon,lat[,alt]" tuples separated by blanks; a tuple without both numbers
// is dropped and counted.
std::vector<Point> ParseCoordinates(const std::string& text, int& bad)
{
    std::vector<Point> points;
    const char* p = text.c_str();
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p)
            break;
        const char* tupleEnd = p;
        while (*tupleEnd && *tupleEnd != ' ' && *tupleEnd != '\t' && *tupleEnd != '\r' && *tupleEnd != '\n')
            ++tupleEnd;
        const std::string tuple(p, tupleEnd);
        double v[3] = { 0, 0, 0 };
        int count = 0;
        const char* q = tuple.c_str();
        bool ok = true;
        while (count < 3) {
            char* end = nullptr;
            v[count] = std::strtod(q, &end);
            if (end == q) {
                ok = false;
                break;
            }
            ++count;
            if (*end == ',')
                q = end + 1;
            else {
                ok = *end == '\0';
                break;
            }
        }
        if (ok && count >= 2)
            points.push_back(Point { v[0], v[1], v[2] });
        else
            ++bad;
        p = tupleEnd;
    }
    return points;
}

bool Is(const std::vector<std::string>& path, size_t fromTop, const char* name)
{
    return path.size() > fromTop && path[path.size() - 1 - fromTop] == name;
}

// How many elements of the few names the reader asks about are open, kept
// beside the path so the question costs nothing however deep the nesting.
struct OpenCounts {
    int document = 0, outerBoundary = 0, icon = 0, networkLink = 0;

    void Change(const std::string& name, int by)
    {
        if (name == "Document")
            document += by;
        else if (name == "outerBoundaryIs")
            outerBoundary += by;
        else if (name == "Icon")
            icon += by;
        else if (name == "NetworkLink")
            networkLink += by;
    }
};

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsUtf16(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 2
        && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

// UTF-16 bytes (by their mark) as UTF-8 text; an unpaired surrogate becomes
// U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint8_t>& bytes)
{
    const size_t n = bytes.size();
    const bool little = bytes[0] == 0xFF;
    std::string out;
    out.reserve(n);
    auto unit = [&](size_t i) -> uint32_t {
        return little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1];
    };
    for (size_t i = 2; i + 1 < n; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c == 0)
            c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

bool KmlDocument::Load(const char* path, std::string& error)
{
    *this = KmlDocument();
    File file;
    if (!path || !file.Open(path, File::kRead, 1209)) {
        error = "The KML file cannot be opened.";
        return false;
    }
    std::vector<uint8_t> bytes;
    const int64_t size = GetFileSize(path);
    if (size > 0)
        bytes.reserve(size_t(size) + 1);
    uint8_t buffer[65536];
    for (;;) {
        const int n = file.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    file.Close();
    std::shared_ptr<KmzArchive> kmz;
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
        kmz = std::make_shared<KmzArchive>();
        KmzArchive& archive = *kmz;
        if (!archive.Open(std::move(bytes), error))
            return false;
        const KmzArchive::Entry* entry = archive.FindDocument();
        if (!entry) {
            error = "The KMZ file holds no \".kml\" document.";
            return false;
        }
        std::vector<uint8_t> text;
        if (!archive.Extract(*entry, text, error))
            return false;
        bytes = std::move(text);
    }
    if (!ParseBytes(bytes, error))
        return false;
    archive = kmz;
    const std::string whole(path);
    const size_t slash = whole.find_last_of('/');
    folder = slash == std::string::npos ? "." : whole.substr(0, slash);
    return true;
}

bool KmlDocument::ParseBytes(std::vector<uint8_t>& bytes, std::string& error)
{
    if (IsUtf16(bytes)) {
        const std::string text = Utf16ToUtf8(bytes);
        return Parse(text.c_str(), error);
    }
    const bool mark = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    bytes.push_back(0);
    return Parse(reinterpret_cast<const char*>(bytes.data()) + (mark ? 3 : 0), error);
}

bool KmlDocument::Parse(const char* text, std::string& error)
{
    *this = KmlDocument();
    XmlReader reader;
    reader.SetText(text);
    String element, attribute, value;
    std::vector<std::string> path;
    OpenCounts open;
    std::vector<int> folderStack;
    KmlPlacemark* placemark = nullptr;
    KmlOverlay* overlay = nullptr;
    KmlStyle* style = nullptr;
    std::string styleMapId, pairKey, dataName;
    for (;;) {
        const int token = reader.Next(element, attribute, value);
        if (token == XmlReader::kError) {
            *this = KmlDocument();
            error = "The KML file is not well-formed XML.";
            return false;
        }
        if (token == XmlReader::kEndOfInput)
            break;
        if (token == XmlReader::kStartTag) {
            std::string name = element.GetText();
            // Prefixed names ("kml:Placemark") count by their local part.
            const size_t colon = name.find(':');
            if (colon != std::string::npos)
                name = name.substr(colon + 1);
            const bool nestedDocument = name == "Document" && open.document > 0;
            open.Change(name, 1);
            path.push_back(name);
            const int current = folderStack.empty() ? -1 : folderStack.back();
            if (name == "Folder" || nestedDocument) {
                folders.push_back(KmlFolder { "", current });
                folderStack.push_back(static_cast<int>(folders.size()) - 1);
            } else if (name == "Placemark") {
                placemarks.push_back(KmlPlacemark());
                placemark = &placemarks.back();
                placemark->folder = current;
            } else if (name == "GroundOverlay") {
                overlays.push_back(KmlOverlay());
                overlay = &overlays.back();
                overlay->folder = current;
            } else if (name == "Schema") {
                schemas.push_back(KmlSchema());
            } else if (name == "Style" && !placemark) {
                styles.push_back(KmlStyle());
                style = &styles.back();
            } else if (placemark
                && (name == "Point" || name == "LineString" || name == "Polygon"
                    || (name == "LinearRing" && !Is(path, 2, "Polygon") && !Is(path, 1, "outerBoundaryIs")
                        && !Is(path, 1, "innerBoundaryIs")))) {
                KmlGeometry g;
                g.kind = name == "Point" ? 1 : name == "LineString" ? 2 : 3;
                placemark->geometries.push_back(g);
            }
            continue;
        }
        if (token == XmlReader::kEndElement) {
            if (path.empty())
                continue;
            const std::string name = std::move(path.back());
            path.pop_back();
            open.Change(name, -1);
            if ((name == "Folder" || (name == "Document" && open.document > 0)) && !folderStack.empty())
                folderStack.pop_back();
            else if (name == "Placemark")
                placemark = nullptr;
            else if (name == "GroundOverlay")
                overlay = nullptr;
            else if (name == "Style")
                style = nullptr;
            else if (name == "StyleMap")
                styleMapId.clear();
            continue;
        }
        const std::string v = value.GetText();
        if (token == XmlReader::kAttribute) {
            const std::string a = attribute.GetText();
            if (a == "id" && style && Is(path, 0, "Style"))
                style->id = v;
            else if (a == "id" && Is(path, 0, "StyleMap"))
                styleMapId = v;
            else if (a == "name" && Is(path, 0, "Data"))
                dataName = v;
            else if (a == "name" && Is(path, 0, "SimpleData"))
                dataName = v;
            else if (a == "id" && Is(path, 0, "Schema") && !schemas.empty())
                schemas.back().id = v;
            else if (a == "name" && Is(path, 0, "SimpleField") && Is(path, 1, "Schema") && !schemas.empty())
                schemas.back().fields.push_back(v);
            else if (a == "schemaUrl" && placemark && Is(path, 0, "SchemaData"))
                placemark->schemaUrl = v;
            continue;
        }
        // Text of the innermost element.
        if (path.empty())
            continue;
        const std::string& name = path.back();
        if (name == "name") {
            if (placemark && Is(path, 1, "Placemark"))
                placemark->name = v;
            else if (overlay && Is(path, 1, "GroundOverlay"))
                overlay->name = v;
            else if (!folderStack.empty() && (Is(path, 1, "Folder") || Is(path, 1, "Document")))
                folders[folderStack.back()].name = v;
        } else if (name == "description" && placemark && Is(path, 1, "Placemark")) {
            placemark->description = v;
        } else if (name == "styleUrl") {
            if (placemark && Is(path, 1, "Placemark"))
                placemark->styleUrl = v;
            else if (!styleMapId.empty() && pairKey == "normal")
                styleMaps.emplace_back(styleMapId, v);
        } else if (name == "key" && Is(path, 1, "Pair")) {
            pairKey = v;
        } else if (placemark && (Is(path, 1, "Data") && name == "value")) {
            placemark->data.emplace_back(dataName, v);
        } else if (placemark && name == "SimpleData") {
            placemark->data.emplace_back(dataName, v);
        } else if (name == "coordinates" && placemark && !placemark->geometries.empty()) {
            KmlGeometry& g = placemark->geometries.back();
            std::vector<Point> points = ParseCoordinates(v, badCoordinates);
            if (g.kind == 1 && points.size() > 1)
                points.resize(1);
            // An outer ring goes first, holes after it.
            if (g.kind == 3 && open.outerBoundary > 0)
                g.rings.insert(g.rings.begin(), std::move(points));
            else
                g.rings.push_back(std::move(points));
        } else if (name == "color" && style) {
            if (Is(path, 1, "LineStyle"))
                style->lineColour = ParseColour(v, style->lineColour);
            else if (Is(path, 1, "PolyStyle"))
                style->polyColour = ParseColour(v, style->polyColour);
            else if (Is(path, 1, "IconStyle"))
                style->iconColour = ParseColour(v, style->iconColour);
        } else if (name == "width" && style && Is(path, 1, "LineStyle")) {
            style->lineWidth = ParseNumber(v);
        } else if (overlay && name == "href" && open.icon > 0) {
            overlay->href = v;
        } else if (overlay && Is(path, 1, "LatLonBox")) {
            double& slot = name == "north" ? overlay->north : name == "south" ? overlay->south
                : name == "east"           ? overlay->east
                : name == "west"           ? overlay->west
                                           : overlay->rotation;
            if (name == "north" || name == "south" || name == "east" || name == "west" || name == "rotation")
                slot = ParseNumber(v);
        } else if (name == "href" && open.networkLink > 0) {
            networkLinks.push_back(v);
        }
    }
    // Geometries without a usable ring say nothing.
    for (KmlPlacemark& p : placemarks) {
        std::vector<KmlGeometry> kept;
        for (KmlGeometry& g : p.geometries) {
            bool usable = !g.rings.empty() && !g.rings[0].empty();
            if (usable)
                kept.push_back(std::move(g));
        }
        p.geometries = std::move(kept);
    }
    return true;
}

const KmlSchema* KmlDocument::FindSchema(const std::string& url) const
{
    const std::string id = url.size() > 1 && url[0] == '#' ? url.substr(1) : url;
    for (const KmlSchema& s : schemas) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

const KmlStyle* KmlDocument::FindStyle(const std::string& url) const
{
    std::string id = url.size() > 1 && url[0] == '#' ? url.substr(1) : url;
    for (int hop = 0; hop < 2; ++hop) {
        for (const KmlStyle& s : styles) {
            if (s.id == id)
                return &s;
        }
        bool mapped = false;
        for (const auto& [mapId, normal] : styleMaps) {
            if (mapId == id) {
                id = normal.size() > 1 && normal[0] == '#' ? normal.substr(1) : normal;
                mapped = true;
                break;
            }
        }
        if (!mapped)
            return nullptr;
    }
    return nullptr;
}
