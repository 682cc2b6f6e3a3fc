// Reading WMS 1.1.x and 1.3.0 capabilities into the layer tree: a scan of
// tags by position (no document tree), bounded by each layer's section.
#include "RasterWms.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

int FindText(const String& s, const char* t, int from)
{
    if (from < 0)
        return -1;
    return s.FindNoCase(t, from);
}

// Searches bounded by a layer's section keep a long document linear.
int FindIn(const String& s, const char* t, int from, int to)
{
    if (from < 0 || from >= to)
        return -1;
    return s.FindNoCase(t, from, to);
}

bool StartsAt(const String& s, const char* t, int at)
{
    return at >= 0 && s.FindNoCase(t, at, at + int(std::strlen(t))) == at;
}

char CharAt(const String& s, int at)
{
    return at >= 0 && at < s.GetLength() ? s.GetText()[at] : 0;
}

// "<Layer" only as the whole tag name (not "<LayerLimit").
int FindLayerOpen(const String& s, int from)
{
    for (int at = FindText(s, "<Layer", from); at >= 0; at = FindText(s, "<Layer", at + 1)) {
        char c = CharAt(s, at + 6);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/')
            return at;
    }
    return -1;
}

// The close of a counted layer: not that of an empty "<Layer></Layer>".
int FindLayerClose(const String& s, int from)
{
    for (int at = FindText(s, "</Layer", from); at >= 0; at = FindText(s, "</Layer", at + 1)) {
        char c = CharAt(s, at + 7);
        if ((c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>') && !StartsAt(s, "<Layer>", at - 7))
            return at;
    }
    return -1;
}

// An element without content of its own: "<Layer/>", "<Layer .../>" or
// "<Layer>" followed directly by its close.
bool IsEmptyLayer(const String& s, int open, int* after)
{
    const char* text = s.GetText();
    int n = s.GetLength();
    int gt = open;
    while (gt < n && text[gt] != '>')
        ++gt;
    if (gt >= n)
        return false;
    if (text[gt - 1] == '/') {
        *after = gt + 1;
        return true;
    }
    if (StartsAt(s, "</Layer>", gt + 1)) {
        *after = gt + 9;
        return true;
    }
    return false;
}

std::string Slice(const String& s, int from, int to)
{
    return std::string(s.GetText() + from, size_t(to - from));
}

// The text of <tag>...</tag> when both lie in [from, limit).
void ElementText(const String& s, const char* open, const char* close, int from, int limit, String& out)
{
    int a = FindIn(s, open, from, limit);
    int b = FindIn(s, close, from, limit);
    int start = a + int(std::strlen(open));
    if (a >= 0 && b >= 0 && a < b && start < b)
        out.Set(Slice(s, start, b).c_str());
}

// The few entities an address can hold in XML.
std::string DecodeEntities(const std::string& in)
{
    static const struct {
        const char* name;
        char c;
    } entities[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };
    std::string out;
    for (size_t i = 0; i < in.size();) {
        bool done = false;
        for (const auto& e : entities) {
            size_t len = std::strlen(e.name);
            if (in.compare(i, len, e.name) == 0) {
                out.push_back(e.c);
                i += len;
                done = true;
                break;
            }
        }
        if (!done)
            out.push_back(in[i++]);
    }
    return out;
}

int ReadCode(const String& code)
{
    int value = 0;
    String copy(code.GetText());
    copy.ReadInt(value);
    return value;
}

struct Dialect {
    const char* codeOpen;   // "<SRS>EPSG:"
    const char* codeClose;  // "</SRS>"
    const char* box;        // "<LatLonBoundingBox"
    const char* names[4];   // in reading order
    int slots[4];           // which of minx, miny, maxx, maxy each name gives
    bool elements;          // values are element texts, not attributes
};

const Dialect V11 = { "<SRS>EPSG:", "</SRS>", "<LatLonBoundingBox", { "minx", "miny", "maxx", "maxy" },
    { 0, 1, 2, 3 }, false };
const Dialect V13 = { "<CRS>EPSG:", "</CRS>", "<EX_GeographicBoundingBox",
    { "westBoundLongitude", "eastBoundLongitude", "southBoundLatitude", "northBoundLatitude" }, { 0, 2, 1, 3 },
    true };

// The catalogue's area of use of a code, or the fixed defaults.
void FallbackBox(const String& code, double box[4])
{
    GridItem rec;
    int epsg = ReadCode(code);
    if (epsg > 0 && Grid::FindByEpsg(epsg, rec) && rec.epsgCode == epsg) {
        box[0] = rec.westBoundLon;
        box[1] = rec.southBoundLat;
        box[2] = rec.eastBoundLon;
        box[3] = rec.northBoundLat;
    } else {
        box[0] = box[1] = -30;
        box[2] = box[3] = 30;
    }
}

// The geographic box element found in [from, limit): its four values, each
// missing one from the catalogue. False when there is no such element.
bool ReadBox(const String& s, const Dialect& d, int from, int limit, const String& code, double box[4])
{
    int start = FindIn(s, d.box, from, limit);
    if (start < 0)
        return false;
    // The attribute form ends at "/>", the element form at its own close.
    int end = d.elements ? FindIn(s, "</EX_GeographicBoundingBox", start + 1, limit)
                         : FindIn(s, "/>", start + 1, limit);
    if (end < 0)
        return false;
    double fallback[4];
    bool haveFallback = false;
    for (int i = 0; i < 4; ++i) {
        int at = FindIn(s, d.names[i], start + 1, end);
        int slot = d.slots[i];
        bool found = false;
        if (at > start && at < end) {
            const char* p = s.GetText() + at + std::strlen(d.names[i]);
            if (d.elements) {
                if (*p == '>') {
                    box[slot] = TextToReal(p + 1);
                    found = true;
                }
            } else {
                while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
                    ++p;
                if (*p == '=') {
                    ++p;
                    while (*p == ' ' || *p == '\t')
                        ++p;
                    if (*p == '"' || *p == '\'')
                        ++p;
                    box[slot] = TextToReal(p);
                    found = true;
                }
            }
        }
        if (!found) {
            if (!haveFallback) {
                FallbackBox(code, fallback);
                haveFallback = true;
            }
            box[slot] = fallback[slot];
        }
    }
    return true;
}

// Corners read in geographic degrees into the map's grid.
void ConvertBox(Grid& map, double box[4])
{
    GridItem rec;
    Grid geographic;
    if (!Grid::FindById(3812, rec) || !geographic.SetGridItem(rec))
        return;
    for (int corner = 0; corner < 2; ++corner) {
        Point p;
        p.x = box[corner * 2];
        p.y = box[corner * 2 + 1];
        if (Grid::Tran(geographic, map, p, false)) {
            box[corner * 2] = p.x;
            box[corner * 2 + 1] = p.y;
        }
    }
}

void Order(double box[4])
{
    if (box[0] > box[2])
        std::swap(box[0], box[2]);
    if (box[1] > box[3])
        std::swap(box[1], box[3]);
}

} // namespace

bool RasterWMS::ProcessCapabilitiesXML(const String& xml)
{
    if (URL.GetText() && String(URL.GetText()).FindNoCase("mapguide") >= 0) {
        if (ProcessV13XML(xml) || ProcessV11XML(xml)) {
            EPSG.SetInt(23700);
            return true;
        }
        return false;
    }
    // The version attribute of the root element, wherever it stands in it.
    const char* text = xml.GetText();
    int n = xml.GetLength();
    int at = 0;
    while (at < n) {
        at = FindText(xml, "<", at);
        if (at < 0)
            break;
        char c = CharAt(xml, at + 1);
        if (c != '?' && c != '!')
            break;
        ++at;
    }
    bool v13 = false;
    if (at >= 0 && at < n) {
        int close = FindText(xml, ">", at);
        int version = FindText(xml, " version=", at);
        if (version < 0)
            version = FindText(xml, "\tversion=", at);
        if (version < 0)
            version = FindText(xml, "\nversion=", at);
        if (version > 0 && (close < 0 || version < close)) {
            const char* v = text + version + 9;
            if (*v == '"' || *v == '\'')
                ++v;
            v13 = std::strncmp(v, "1.3", 3) == 0;
        }
    }
    return v13 ? ProcessV13XML(xml) : ProcessV11XML(xml);
}

bool RasterWMS::ProcessV11XML(const String& xml)
{
    return ReadCapabilities(xml, false);
}

bool RasterWMS::ProcessV13XML(const String& xml)
{
    return ReadCapabilities(xml, true);
}

bool RasterWMS::ReadCapabilities(const String& input, bool v13)
{
    const Dialect& d = v13 ? V13 : V11;
    Grid* map = GetGrid();
    if (!map)
        return false;
    int mapCode = map->epsgCode ? map->epsgCode : map->epsgCode2;
    String s(input.GetText());

    if (!v13 && FindText(s, "<Request", 0) >= 0) {
        int g = FindText(s, "<GetMap", 0);
        int f = FindText(s, "<Format>image/png</Format>", g);
        int t = FindText(s, "<Get>", f);
        int x = FindText(s, "xlink:href=", t);
        int q = FindText(s, "\"", x >= 0 ? x + 12 : -1);
        if (g >= 0 && f >= 0 && t >= 0 && x > 0 && q > 0 && x < q)
            GetMapURL.SetText(DecodeEntities(Slice(s, x + 12, q)).c_str());
    }

    if (LayerTree)
        LayerTree->DeleteTree();
    LayerTree = nullptr;
    s.Replace("<![CDATA[", "");
    s.Replace("]]>", "");
    s.Replace("<ows:", "<");
    s.Replace("</ows:", "</");
    s.Replace("<LatLongBoundingBox", "<LatLonBoundingBox");
    s.Replace(">epsg:", ">EPSG:");

    int l1 = FindLayerOpen(s, 0);
    if (l1 < 0)
        return false;
    int l2 = FindLayerOpen(s, l1 + 1);
    String chosen;
    double root[4] = { 0, 0, 0, 0 };
    if (l2 >= 0) {
        // Each search starts right after the last close, so adjacent code
        // elements are all seen.
        int c = l1 + 1;
        int codeOpenLength = int(std::strlen(d.codeOpen));
        for (;;) {
            int w = FindIn(s, d.codeOpen, c, l2);
            int e = FindIn(s, d.codeClose, c, l2);
            if (w < 0 || e < 0)
                break;
            if (w < e) {
                String code(Slice(s, w + codeOpenLength, e).c_str());
                SrsList.Add(String(code.GetText()));
                if (ReadCode(code) == mapCode && mapCode != 0)
                    chosen.Set(code.GetText());
            }
            c = e + int(std::strlen(d.codeClose));
            int next = FindText(s, "<", e + 1);
            if (next >= 0 && StartsAt(s, d.box, next))
                break;
        }
        if (chosen.IsEmpty()) {
            for (const String& code : SrsList) {
                if (code == "4326") {
                    chosen.Set("4326");
                    break;
                }
            }
        }
        if (ReadBox(s, d, l1, l2, chosen, root)) {
            if (ReadCode(chosen) == mapCode)
                ConvertBox(*map, root);
            Order(root);
        } else {
            root[0] = root[1] = root[2] = root[3] = 0;
        }
    }
    bool rootHasArea = (root[2] - root[0]) * (root[3] - root[1]) > 0;

    // The last node of each level on the way down, so attaching is direct
    // however deep the document nests.
    std::vector<WMSLayerItem*> last;
    int depth = -1;
    int scan = l1;
    int close = -2; // the next counted close at or after scan, found once

    for (;;) {
        int open = FindLayerOpen(s, scan);
        int after = 0;
        while (open >= 0 && IsEmptyLayer(s, open, &after))
            open = FindLayerOpen(s, after);
        if (open < 0)
            break;
        if (close < scan)
            close = FindLayerClose(s, scan);
        if (close < 0)
            return false;
        while (close < open) {
            --depth;
            close = FindLayerClose(s, close + 1);
            if (close < 0)
                return false;
        }
        int level = depth;
        ++depth;
        auto* node = new WMSLayerItem;
        int nextOpen = FindLayerOpen(s, open + 1);
        int limit = nextOpen >= 0 && nextOpen < close ? nextOpen : close;

        ElementText(s, "<Name>", "</Name>", open + 1, limit, node->Name);
        ElementText(s, "<Title>", "</Title>", open + 1, limit, node->Title);
        ElementText(s, "<Abstract>", "</Abstract>", open + 1, limit, node->Abstract);
        {
            int a = FindIn(s, d.codeOpen, open + 1, limit);
            int b = FindIn(s, d.codeClose, open + 1, limit);
            int start = a + int(std::strlen(d.codeOpen));
            if (a >= 0 && b >= 0 && a < b && start < b)
                node->Srs.Set(Slice(s, start, b).c_str());
        }
        if (node->Srs.IsEmpty())
            node->Srs.Set(chosen.IsEmpty() ? "4326" : chosen.GetText());
        double box[4] = { 0, 0, 0, 0 };
        bool haveBox = ReadBox(s, d, open + 1, limit, node->Srs, box);
        if (haveBox && ReadCode(chosen) == mapCode)
            ConvertBox(*map, box);
        Order(box);
        if (!haveBox || (box[2] - box[0]) * (box[3] - box[1]) <= 0) {
            if (rootHasArea)
                std::copy(root, root + 4, box);
            else {
                box[0] = box[1] = -30;
                box[2] = box[3] = 30;
            }
        }
        node->MinX = box[0];
        node->MinY = box[1];
        node->MaxX = box[2];
        node->MaxY = box[3];

        size_t slot = level < 0 ? 0 : std::min(size_t(level + 1), last.size());
        if (slot == 0) {
            if (last.empty()) {
                if (LayerTree) {
                    WMSLayerItem* tail = LayerTree;
                    while (tail->Next)
                        tail = tail->Next;
                    tail->Next = node;
                } else
                    LayerTree = node;
            } else
                last[0]->Next = node;
        } else {
            WMSLayerItem* parent = last[slot - 1];
            if (slot < last.size())
                last[slot]->Next = node;
            else
                parent->FirstChild = node;
        }
        last.resize(slot + 1);
        last[slot] = node;
        scan = limit;
    }

    EPSG.SetInt(ReadCode(chosen));
    SetProjectionByEpsg(EPSG.GetInt());
    MinX.SetReal(root[0]);
    MinY.SetReal(root[1]);
    MaxX.SetReal(root[2]);
    MaxY.SetReal(root[3]);
    if (!GetMapURL.GetText() || !*GetMapURL.GetText())
        GetMapURL.SetText(URL.GetText());
    return true;
}

bool RasterWMS::SearchForWMSError(String& message)
{
    const String& s = FailedResponse;
    if (s.IsEmpty())
        return false;
    String found;
    int p = FindText(s, "Unauthorized", 0);
    if (p > 0) {
        int a = FindText(s, "<p>", 0);
        int b = FindText(s, "</p>", 0);
        if (a > 1 && b > 1 && b > a)
            found.Set(Slice(s, a + 3, b).c_str());
    } else if (p < 0 && FindText(s, "ServiceException", 0) > 0) {
        int a = FindText(s, "<Se", 0);
        int b = FindText(s, "</Se", 0);
        if (a > 1 && b > 1 && b - a - 3 > 0)
            found.Set(Slice(s, a + 1, b - 2).c_str());
    }
    if (!found.IsEmpty()) {
        message.Set(found.GetText());
        FailedResponse.Clear();
    }
    return false;
}
