#include "VectorWfs.h"

#include "foundation/CallTrace.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "foundation/XmlReader.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "foundation/UiTasks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The request's base: the layer's address, then "?" or, when the address
// already holds a query, "&".
void StartRequest(String& url, const String& base, const char* query)
{
    url.Set(base.GetText());
    url.AppendChar(base.Find('?') >= 0 ? '&' : '?');
    url.Append(query);
}

// A request that went out and came back with a success status.
bool Fetch(const String& url, const String& user, const String& password, String& answer,
    const std::atomic<bool>* stop = nullptr)
{
    int status = 0;
    TransferLimit limit = TransferLimits::kFeatureAnswer;
    limit.cancel = stop;
    if (!HttpGetText(url.GetText(), user.GetText(), password.GetText(), answer, limit, &status))
        return false;
    return status == 0 || (status >= 200 && status < 300);
}

// The element text of the last hit, inner start to end.
void InnerText(const XmlTag& tag, String& out)
{
    out.Clear();
    if (tag.end >= tag.innerStart)
        out.Set(std::string(tag.text.GetText() + tag.innerStart, size_t(tag.end - tag.innerStart + 1)).c_str());
}

// Of an attribute-like "name=value" inside the element: the text from the
// first occurrence of the name; null when it is not followed by "=".
const char* AttributeValue(const XmlTag& tag, const char* name)
{
    int at = tag.text.FindNoCase(name, tag.innerStart, tag.end + 1);
    if (at < 0)
        return nullptr;
    const char* p = tag.text.GetText() + at + std::strlen(name);
    if (*p != '=')
        return nullptr;
    return p + 1;
}

double BoundAttribute(const XmlTag& tag, const char* name)
{
    const char* p = AttributeValue(tag, name);
    if (!p)
        return 0;
    if (*p == '"')
        ++p;
    return TextToReal(p);
}

// "name" or "type" of a schema element: quoted up to the next quote, else
// up to the next blank; empty when missing.
void SchemaAttribute(const XmlTag& tag, const char* name, String& out)
{
    out.Clear();
    const char* p = AttributeValue(tag, name);
    if (!p)
        return;
    const char* stop = tag.text.GetText() + tag.end + 1;
    const char* end;
    if (*p == '"') {
        ++p;
        end = p;
        while (end < stop && *end != '"')
            ++end;
    } else {
        end = p;
        while (end < stop && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n' && *end != '/' && *end != '>')
            ++end;
    }
    out.Set(std::string(p, size_t(end - p)).c_str());
}

// The EPSG number of an SRS text: after its first ':' (the whole text
// without one), an optional sign and the digits; 0 without digits.
int EpsgOf(const String& srs)
{
    const char* p = srs.GetText();
    const char* colon = std::strchr(p, ':');
    if (colon)
        p = colon + 1;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long n = 0;
    while (*p >= '0' && *p <= '9' && n < 1000000000)
        n = n * 10 + (*p++ - '0');
    return int(negative ? -n : n);
}

// Which of the parts of the coordinates start a part of their own: the
// position lists (lines, rings) and the points of a multipoint.
int PartDepth(const String& type)
{
    if (type == "MultiPoint" || type == "MultiLineString" || type == "Polygon")
        return 5;
    if (type == "MultiPolygon")
        return 6;
    return 0; // Point and LineString: one part, made by the first position
}

int GeometryKind(const String& type)
{
    if (type == "Point" || type == "MultiPoint")
        return GeometryPoint;
    if (type == "LineString" || type == "MultiLineString")
        return GeometryLine;
    if (type == "Polygon" || type == "MultiPolygon")
        return GeometryArea;
    return GeometryNone;
}

void ResetFeature(Record& record)
{
    record.geometry.Init(GeometryNone);
    record.geometry.box = BoundingBox();
    record.geometry.labelPoint = Point();
    for (Property& cell : record.values)
        SetCellNull(cell);
}

std::atomic<int> g_liveCount { 0 };

} // namespace

VectorWFS::Request::~Request()
{
    for (Field* field : fields)
        delete field;
}

VectorWFS::VectorWFS()
{
    type = TypeVectorWFS;
    geomType = GeometryPoint;
    VertexScale.next = &URL;
    URL.DefineText(ValueString, "https://wfs.example.org/service", "URL", "URL", "URL of the server", &LoginName);
    LoginName.DefineText(ValueString, "", "LoginName", "Login name", "Login name of the server", &Password);
    LoginName.textLimit = 128;
    Password.DefineText(ValuePassword, "", "Password", "Password", "Password of the server", &TypeName);
    Password.textLimit = 128;
    TypeName.DefineText(ValueEnumByName, "0", "Layer", "Layer", "Selected WFS layer", &MaxFeatures);
    MaxFeatures.DefineInt(ValueInt, 5000, "MaxFeatures", "Maximum features", "Maximum number of features",
        &MaxFeaturesMobile);
    MaxFeaturesMobile.DefineInt(ValueInt, 5000, "MaxFeaturesMobile", "Maximum features mobile",
        "Maximum number of features on mobile device", &EPSG);
    EPSG.DefineInt(ValueInt, 0, "EPSG", "EPSG code", "EPSG code of the server", &MinX);
    MinX.DefineReal(ValueReal, 0, "MinX", "West bound", "West bound of the layers", &MinY);
    MinY.DefineReal(ValueReal, 0, "MinY", "South bound", "South bound of the layers", &MaxX);
    MaxX.DefineReal(ValueReal, 0, "MaxX", "East bound", "East bound of the layers", &MaxY);
    MaxY.DefineReal(ValueReal, 0, "MaxY", "North bound", "North bound of the layers", nullptr);
    ++g_liveCount;
}

VectorWFS::~VectorWFS()
{
    --g_liveCount;
}

namespace {

Layer* MakeWfs(LayerGroup*)
{
    return new VectorWFS();
}

} // namespace

void VectorWFS::Register()
{
    RegisterLayerClass("VectorWFS", MakeWfs, TypeVectorWFS);
}

bool VectorWFS::Save(Table*)
{
    return false;
}

int VectorWFS::GetFieldType(String& typeName)
{
    const char* text = typeName.GetText();
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) <= ' ')
        ++p;
    if (strncasecmp(p, "xsd:", 4) == 0) {
        String rest(p + 4);
        typeName = rest;
    }
    struct Row {
        const char* name;
        int code;
    };
    static const Row rows[] = {
        { "boolean", ValueBool }, { "byte", ValueInt }, { "short", ValueInt }, { "int", ValueInt },
        { "integer", ValueInt }, { "long", ValueInt }, { "float", ValueReal }, { "double", ValueReal },
        { "date", ValueDate }, { "dateTime", ValueTime }, { "string", ValueString },
    };
    for (const Row& row : rows) {
        if (typeName == row.name)
            return row.code;
    }
    return 0;
}

bool VectorWFS::GetCapabilities()
{
    CallTrace trace("VectorWFS::GetCapabilities");
    String answer;
    return Send(AskCapabilities(), answer, nullptr) && ReadCapabilities(answer);
}

VectorWFS::Ask VectorWFS::AskCapabilities()
{
    Request request;
    CopyRequest(request);
    Ask ask;
    StartRequest(ask.url, request.url, "service=WFS&version=1.0.0&request=GetCapabilities");
    ask.user.Set(request.user.GetText());
    ask.password.Set(request.password.GetText());
    return ask;
}

bool VectorWFS::Send(const Ask& ask, String& answer, const std::atomic<bool>* stop)
{
    return Fetch(ask.url, ask.user, ask.password, answer, stop);
}

bool VectorWFS::ReadCapabilities(const String& text)
{
    XmlTag xml;
    xml.text.Set(text.GetText());
    XmlTag inner;
    inner.text.Set(xml.text.GetText());
    if (!xml.Find("Service", 0, 0) || !inner.Find("Name", xml.innerStart, xml.end + 1))
        return false;
    if (!xml.Find("ResultFormat", 0, 0))
        return false;
    int formatStart = xml.innerStart;
    int formatEnd = xml.end + 1;
    if (!inner.Find("GML2", formatStart, formatEnd) && !inner.Find("JSON", formatStart, formatEnd))
        return false;

    std::lock_guard<std::mutex> hold(m_lock);
    TypeName.items.Clear();
    if (!xml.Find("FeatureTypeList", 0, 0))
        return false;
    int listEnd = xml.end + 1;
    double bounds[4] = { 0, 0, 0, 0 };
    int count = 0;
    int epsg = EPSG.GetInt();
    String first;
    XmlTag feature;
    feature.text.Set(xml.text.GetText());
    String name;
    String title;
    String srs;
    for (int from = xml.innerStart; feature.Find("FeatureType", from, listEnd); from = feature.end + 1) {
        int start = feature.innerStart;
        int stop = feature.end + 1;
        if (stop <= start)
            break;
        name.Clear();
        title.Clear();
        if (inner.Find("Name", start, stop))
            InnerText(inner, name);
        if (inner.Find("Title", start, stop))
            InnerText(inner, title);
        if (inner.Find("SRS", start, stop)) {
            InnerText(inner, srs);
            epsg = EpsgOf(srs);
        }
        if (inner.Find("LatLongBoundingBox", start, stop)) {
            double box[4] = { BoundAttribute(inner, "minx"), BoundAttribute(inner, "miny"),
                BoundAttribute(inner, "maxx"), BoundAttribute(inner, "maxy") };
            for (int k = 0; k < 4; ++k) {
                if (count == 0)
                    bounds[k] = box[k];
                else if (k < 2)
                    bounds[k] = box[k] < bounds[k] ? box[k] : bounds[k];
                else
                    bounds[k] = box[k] > bounds[k] ? box[k] : bounds[k];
            }
        }
        ++count;
        TypeName.AddEnumItem(count, name.GetText(), title.GetText(), 0, nullptr);
        if (count == 1)
            first.Set(name.GetText());
    }
    if (count == 0)
        return false;
    TypeName.SetText(first.GetText());
    EPSG.SetInt(epsg);
    MinX.SetReal(bounds[0]);
    MinY.SetReal(bounds[1]);
    MaxX.SetReal(bounds[2]);
    MaxY.SetReal(bounds[3]);
    return true;
}

bool VectorWFS::ReadSchema(const String& text, Table& out)
{
    XmlTag xml;
    xml.text.Set(text.GetText());
    const char* elementName = "element";
    if (!xml.Find("complexType", 0, 0)) {
        if (!xml.Find("xsd:complexType", 0, 0))
            return false;
        elementName = "xsd:element";
    }
    int start = xml.innerStart;
    int stop = xml.end + 1;
    XmlTag element;
    element.text.Set(xml.text.GetText());
    String name;
    String typeName;
    for (int from = start; from < stop && element.Find(elementName, from, stop); from = element.end + 1) {
        SchemaAttribute(element, "name", name);
        SchemaAttribute(element, "type", typeName);
        int code = typeName.IsEmpty() ? 0 : GetFieldType(typeName);
        if (name.IsEmpty() || code == 0)
            continue;
        int width = code < ValueReal ? 10 : code < ValueString ? 20 : 100;
        int decimals = code >= ValueReal && code < ValueString ? 2 : 0;
        if (!out.AddField(name.GetText(), code, width, decimals, 0, nullptr, false))
            return false;
    }
    return true;
}

bool VectorWFS::DescribeFeatureType()
{
    CallTrace trace("VectorWFS::DescribeFeatureType");
    String answer;
    return Send(AskSchema(), answer, nullptr) && TakeSchema(answer);
}

VectorWFS::Ask VectorWFS::AskSchema()
{
    Request request;
    CopyRequest(request);
    Ask ask;
    StartRequest(ask.url, request.url, "service=WFS&version=1.0.0&request=DescribeFeatureType&TypeName=");
    AppendQueryValue(ask.url, request.typeName.GetText());
    ask.user.Set(request.user.GetText());
    ask.password.Set(request.password.GetText());
    return ask;
}

bool VectorWFS::TakeSchema(const String& answer)
{
    table.FreeRecords();
    table.FreeFields();
    m_loadedCount = 0;
    {
        // The records are gone: the next view must be fetched again.
        std::lock_guard<std::mutex> hold(m_lock);
        for (double& bound : LoadedExtent)
            bound = 0;
    }
    return ReadSchema(answer, table);
}

bool VectorWFS::ReadFeatures(const char* json, Table& out, int* geomType)
{
    Record record;
    if (!out.Populate(record))
        return false;
    ResetFeature(record);
    JsonReader reader;
    reader.SetText(json);
    String key;
    String text;
    bool inFeatures = false;
    int geometryDepth = 0; // depth of the open "geometry" object, 0 none
    int coordinatesDepth = 0;
    int propertiesDepth = 0;
    int numberIndex = 0;
    int numberDepth = -1;
    Point position;
    String typeText;
    int expected = 0;
    for (;;) {
        int token = reader.Next(key, text);
        int depth = reader.GetDepth();
        switch (token) {
        case JsonReader::kEndOfInput:
            return true;
        case JsonReader::kError:
            return false;
        case JsonReader::kNamedStart:
            if (depth == 1 && key == "features") {
                inFeatures = true;
            } else if (inFeatures && depth == 3 && key == "geometry") {
                geometryDepth = depth;
            } else if (geometryDepth && key == "coordinates") {
                coordinatesDepth = depth;
                numberIndex = 0;
            } else if (inFeatures && depth == 3 && key == "properties") {
                propertiesDepth = depth;
                expected = 0;
            }
            break;
        case JsonReader::kStart:
            if (inFeatures && depth == 2) {
                // Each feature starts empty: a missing geometry or property
                // never takes the previous feature's.
                ResetFeature(record);
                typeText.Clear();
                expected = 0;
            } else if (coordinatesDepth) {
                int partDepth = PartDepth(typeText);
                if (partDepth && depth == coordinatesDepth + partDepth - 4) {
                    GeometryPart* part = record.geometry.parts.AddEmpty();
                    if (!part)
                        return false;
                    part->SetCount(0); // a reused slot may hold old points
                }
            }
            break;
        case JsonReader::kValue:
            if (geometryDepth && !coordinatesDepth && depth == geometryDepth && key == "type") {
                typeText.Set(text.GetText());
                if (record.geometry.parts.GetCount() == 0)
                    record.geometry.Init(GeometryKind(typeText));
                else
                    record.geometry.type = GeometryKind(typeText);
                if (geomType && record.geometry.type != GeometryNone)
                    *geomType = record.geometry.type;
            } else if (coordinatesDepth) {
                double value = TextToReal(text.GetText());
                if (numberIndex == 0)
                    position.x = value;
                else if (numberIndex == 1)
                    position.y = value;
                else if (numberIndex == 2)
                    position.z = value;
                numberDepth = depth;
                ++numberIndex;
            } else if (propertiesDepth && depth == propertiesDepth) {
                int field = -1;
                if (expected < out.GetFieldCount() && out.fields[expected]->Name == key.GetText())
                    field = expected;
                else
                    field = out.FindField(key.GetText());
                if (field >= 0) {
                    record.values[field].SetText(text.GetText());
                    expected = field + 1;
                }
            }
            break;
        case JsonReader::kEnd:
            if (coordinatesDepth && depth == numberDepth - 1) {
                if (numberIndex >= 2 && std::isfinite(position.x) && std::isfinite(position.y))
                    record.geometry.AddPoint(position);
                position = Point();
                numberIndex = 0;
                numberDepth = -1;
            }
            if (coordinatesDepth && depth < coordinatesDepth)
                coordinatesDepth = 0;
            if (geometryDepth && depth < geometryDepth)
                geometryDepth = 0;
            if (propertiesDepth && depth < propertiesDepth)
                propertiesDepth = 0;
            if (inFeatures && depth == 1) {
                if (!out.AddRecord(record, 0))
                    return false;
                ResetFeature(record);
            } else if (inFeatures && depth == 0) {
                inFeatures = false;
            }
            break;
        default:
            break;
        }
    }
}

void VectorWFS::ErrorPath(String& out)
{
    out.Clear();
    Layer* up = parent;
    if (up && up->parent) {
        out.AppendChar('[');
        out.Append(up->parent->Name.GetText());
        out.Append("] [");
        out.Append(up->Name.GetText());
        out.Append("] ");
    }
    out.Append(Name.GetText());
}

void VectorWFS::CopyRequest(Request& out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    out.url.Set(URL.GetText());
    out.user.Set(LoginName.GetText());
    out.password.Set(LoginName.GetText() && *LoginName.GetText() ? Password.GetText() : "");
    out.typeName.Set(TypeName.GetText());
    out.maxFeatures = MaxFeatures.GetInt();
    out.precision = table.precision;
    for (Field* field : table.fields) {
        auto* copy = new Field;
        copy->Name.Set(field->Name.GetText());
        copy->Alias.Set(field->Alias.GetText());
        copy->Type = field->Type;
        copy->Width = field->Width;
        copy->Decimals = field->Decimals;
        out.fields.Add(copy);
    }
}

bool VectorWFS::GetFeature(const double* extent)
{
    CallTrace trace("VectorWFS::GetFeature");
    Request request;
    CopyRequest(request);
    auto fresh = std::make_shared<Table>();
    fresh->precision = request.precision;
    if (request.fields.GetCount() == 0) {
        String url;
        StartRequest(url, request.url, "service=WFS&version=1.0.0&request=DescribeFeatureType&TypeName=");
        AppendQueryValue(url, request.typeName.GetText());
        String schema;
        if (!Fetch(url, request.user, request.password, schema) || !ReadSchema(schema, *fresh))
            return false;
    } else {
        for (Field* field : request.fields) {
            Field* added = fresh->AddField(field->Name.GetText(), field->Type, field->Width, field->Decimals, 0,
                nullptr, false);
            if (!added)
                return false;
            added->Alias.Set(field->Alias.GetText());
            fresh->FieldNamesChanged();
        }
    }

    String url;
    StartRequest(url, request.url, "service=WFS&version=1.0.0&request=GetFeature&typeName=");
    AppendQueryValue(url, request.typeName.GetText());
    if (request.maxFeatures > 0) {
        url.Append("&maxFeatures=");
        url.AppendInt(request.maxFeatures);
    }
    if (extent) {
        url.Append("&BBOX=");
        for (int k = 0; k < 4; ++k) {
            char number[64];
            std::snprintf(number, sizeof number, k ? ",%.*g" : "%.*g", 12, extent[k]);
            url.Append(number);
        }
    }
    url.Append("&outputFormat=json");
    String answer;
    if (!Fetch(url, request.user, request.password, answer))
        return false;
    if (answer.IsEmpty()) {
        String path;
        ErrorPath(path);
        LogMessage(LogWarning, "WFS service error!", path.GetText());
        return false;
    }
    int kind = 0;
    bool ok = ReadFeatures(answer.GetText(), *fresh, &kind);
    m_loadedCount = fresh->GetRecordCount();
    // The rows are swapped in on the interface thread; a layer gone by then
    // is left alone.
    std::weak_ptr<int> alive = m_alive;
    PostUiTask([this, alive, fresh, kind] {
        if (alive.lock())
            TakeFeatures(*fresh, kind);
    });
    return ok;
}

void VectorWFS::TakeFeatures(Table& fresh, int kind)
{
    std::lock_guard<std::mutex> hold(m_lock);
    bool withFields = table.GetFieldCount() == 0;
    if (!table.TakeRowsFrom(fresh, withFields))
        return; // the fields were changed meanwhile: the next load asks again
    if (kind != GeometryNone)
        geomType = kind;
    RecalcBound();
}

bool VectorWFS::Load(const double* extent)
{
    CallTrace trace("VectorWFS::Load");
    if (extent) {
        std::lock_guard<std::mutex> hold(m_lock);
        bool inside = extent[0] >= LoadedExtent[0] && extent[1] >= LoadedExtent[1] && extent[2] <= LoadedExtent[2]
            && extent[3] <= LoadedExtent[3];
        if (inside && m_loadedCount < MaxFeatures.GetInt())
            return true;
    }
    if (!GetFeature(extent))
        return false;
    if (extent) {
        // Only an answered request counts: a failed one is made again.
        std::lock_guard<std::mutex> hold(m_lock);
        for (int k = 0; k < 4; ++k)
            LoadedExtent[k] = extent[k];
    }
    return true;
}
