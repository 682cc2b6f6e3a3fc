// The coordinate-system catalogue "Grid.txt": one header line, then one
// system a line in 40 TAB-separated columns. Nothing is cached; every search
// reads the file again, parsing in full only the lines it returns.
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/Property.h"

namespace {

enum class FieldKind { Int, Real, Text };

struct Field {
    const char* key;
    FieldKind kind;
    int GridItem::*i;
    double GridItem::*r;
    String GridItem::*t;
};

constexpr Field IntField(const char* key, int GridItem::*m)
{
    return {key, FieldKind::Int, m, nullptr, nullptr};
}
constexpr Field RealField(const char* key, double GridItem::*m)
{
    return {key, FieldKind::Real, nullptr, m, nullptr};
}
constexpr Field TextField(const char* key, String GridItem::*m)
{
    return {key, FieldKind::Text, nullptr, nullptr, m};
}

// The columns in file order.
const Field Fields[GridItem::FieldCount] = {
    IntField("GridId", &GridItem::gridId),
    IntField("EpsgCode", &GridItem::epsgCode),
    IntField("EpsgCode2", &GridItem::epsgCode2),
    TextField("Region", &GridItem::region),
    TextField("Country", &GridItem::country),
    TextField("GridName", &GridItem::gridName),
    TextField("Type", &GridItem::type),
    RealField("Lon0", &GridItem::lon0),
    RealField("Lat0", &GridItem::lat0),
    RealField("Lat1", &GridItem::lat1),
    RealField("Lat2", &GridItem::lat2),
    RealField("GridScale", &GridItem::gridScale),
    RealField("FalseEasting", &GridItem::falseEasting),
    RealField("FalseNorthing", &GridItem::falseNorthing),
    TextField("DatumName", &GridItem::datumName),
    RealField("SemiMajorAxis", &GridItem::semiMajorAxis),
    RealField("InvFlattening", &GridItem::invFlattening),
    RealField("DeltaX", &GridItem::deltaX),
    RealField("DeltaY", &GridItem::deltaY),
    RealField("DeltaZ", &GridItem::deltaZ),
    RealField("RotX", &GridItem::rotX),
    RealField("RotY", &GridItem::rotY),
    RealField("RotZ", &GridItem::rotZ),
    RealField("DatumScale", &GridItem::datumScale),
    RealField("SouthBoundLat", &GridItem::southBoundLat),
    RealField("NorthBoundLat", &GridItem::northBoundLat),
    RealField("WestBoundLon", &GridItem::westBoundLon),
    RealField("EastBoundLon", &GridItem::eastBoundLon),
    TextField("EllipsoidName", &GridItem::ellipsoidName),
    TextField("TypeOld", &GridItem::typeOld),
    RealField("UnitScale", &GridItem::unitScale),
    RealField("VertScale", &GridItem::vertScale),
    RealField("DDx", &GridItem::ddx),
    RealField("DDy", &GridItem::ddy),
    RealField("DDz", &GridItem::ddz),
    RealField("DRx", &GridItem::drx),
    RealField("DRy", &GridItem::dry),
    RealField("DRz", &GridItem::drz),
    RealField("DDs", &GridItem::dds),
    TextField("Proj4", &GridItem::proj4),
};

constexpr int RegionField = 3;
constexpr int CountryField = 4;
constexpr int DatumNameField = 14;
constexpr int TypeField = 6;
constexpr int LastField = GridItem::FieldCount - 1;

int FindField(const String& key)
{
    for (int k = 0; k < GridItem::FieldCount; ++k) {
        if (key == Fields[k].key)
            return k;
    }
    return -1;
}

void ApplyProj4Rule(String& proj4)
{
    const char* text = proj4.GetText();
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    if (*p == '+')
        return;
    String fixed("+");
    fixed.Append(text);
    proj4.TakeOver(fixed);
}

// The catalogue opened for reading, its header line skipped.
class Catalogue {
public:
    bool Open()
    {
        String path(ProjectionFolder().GetText());
        path.Append("Grid.txt");
        if (!m_file.Open(path.GetText(), File::kRead | File::kText, 1209))
            return false;
        String header;
        m_file.ReadLine(header);
        return true;
    }

    // The next system's line, its cursor at the start.
    bool Next(String& line)
    {
        if (!m_file.ReadLine(line))
            return false;
        line.SetCursor(0);
        return true;
    }

    ~Catalogue() { m_file.Close(); }

private:
    File m_file;
};

// Reads the catalogue up to the first line whose fields 0..keyLast match,
// and then the rest of that line; found tells whether one did. False when
// the catalogue cannot be opened.
template <class Match>
bool FindFirst(GridItem& rec, int keyLast, Match match, bool& found)
{
    found = false;
    Catalogue catalogue;
    if (!catalogue.Open())
        return false;
    String line;
    while (catalogue.Next(line)) {
        rec.Clear();
        rec.ReadFields(line, 0, keyLast);
        if (match(rec)) {
            rec.ReadFields(line, keyLast + 1, LastField);
            found = true;
            break;
        }
    }
    return true;
}

} // namespace

const char* GridItem::GetKey(int field)
{
    return field >= 0 && field < FieldCount ? Fields[field].key : nullptr;
}

void GridItem::ReadFields(String& line, int from, int to, bool numbers)
{
    for (int k = from; k <= to && k < FieldCount; ++k) {
        const Field& field = Fields[k];
        switch (field.kind) {
        case FieldKind::Int:
            line.ReadInt(this->*field.i);
            break;
        case FieldKind::Real:
            if (numbers)
                line.ReadReal(this->*field.r);
            else
                line.SkipReal();
            break;
        case FieldKind::Text:
            line.ReadWord(this->*field.t);
            break;
        }
    }
    if (to >= LastField)
        ApplyProj4Rule(proj4);
}

void GridItem::ToProperties(Property* first) const
{
    for (Property* p = first; p; p = p->next) {
        int k = FindField(p->name);
        if (k < 0)
            continue;
        const Field& field = Fields[k];
        switch (field.kind) {
        case FieldKind::Int:
            p->SetInt(this->*field.i);
            break;
        case FieldKind::Real:
            p->SetReal(this->*field.r);
            break;
        case FieldKind::Text:
            p->SetText((this->*field.t).GetText());
            break;
        }
    }
}

void GridItem::FromProperties(const Property* first)
{
    for (const Property* p = first; p; p = p->next) {
        int k = FindField(p->name);
        if (k < 0)
            continue;
        const Field& field = Fields[k];
        if (k == TypeField) {
            // A number names the type by its code; any other text stays.
            String text = Grid::TypeToText(p->GetInt());
            if (text.IsEmpty())
                text.Set(p->GetText());
            type.TakeOver(text);
            continue;
        }
        switch (field.kind) {
        case FieldKind::Int:
            this->*field.i = p->GetInt();
            break;
        case FieldKind::Real:
            this->*field.r = p->GetReal();
            break;
        case FieldKind::Text: {
            const char* text = p->GetText();
            (this->*field.t).Set(text ? text : "");
            break;
        }
        }
    }
}

int GridItem::Compare(const GridItem* a, const GridItem* b)
{
    const String GridItem::*order[] = {&GridItem::region, &GridItem::country, &GridItem::datumName,
        &GridItem::gridName};
    for (const String GridItem::*m : order) {
        int d = CompareStringText(&(a->*m), &(b->*m), false);
        if (d != 0)
            return d;
    }
    return 0;
}

bool Grid::Find(const String& query, Array<GridItem>& results, int& total, int first)
{
    CallTrace trace("Grid::Find");
    results.Clear();
    total = 0;
    if (query.IsEmpty())
        return true;

    Array<String> words;
    String q(query.GetText());
    q.SetCursor(0);
    while (q.GetCursor() < q.GetLength()) {
        String word;
        q.ReadWord(word, " ");
        if (!word.IsEmpty())
            words.Add(word);
    }

    Catalogue catalogue;
    if (!catalogue.Open())
        return false;
    String line;
    String epsgText;
    GridItem rec;
    while (catalogue.Next(line)) {
        // A short line must not keep fields of the line before.
        rec.Clear();
        // The numbers before the datum's name are passed over: no search
        // matches them, and a line shown is read whole below.
        rec.ReadFields(line, 0, DatumNameField, false);
        epsgText.Clear();
        epsgText.AppendInt(rec.epsgCode);
        bool match = true;
        for (const String& word : words) {
            const char* w = word.GetText();
            if (epsgText.FindNoCase(w) < 0 && rec.country.FindNoCase(w) < 0 && rec.gridName.FindNoCase(w) < 0
                && rec.datumName.FindNoCase(w) < 0) {
                match = false;
                break;
            }
        }
        if (!match)
            continue;
        if (total >= first && total < first + FindPageSize) {
            rec.Clear();
            line.SetCursor(0);
            rec.ReadFields(line, 0, LastField);
            results.Add(rec);
        }
        ++total;
    }
    return true;
}

bool Grid::FindById(int id, GridItem& rec)
{
    CallTrace trace("Grid::FindById");
    rec.Clear();
    if (id < 1)
        return false;
    bool found;
    return FindFirst(rec, 0, [id](const GridItem& r) { return r.gridId == id; }, found) && found;
}

bool Grid::FindByEpsg(int code, GridItem& rec)
{
    CallTrace trace("Grid::FindByEpsg");
    rec.Clear();
    if (code < 1)
        return false;
    // True whenever the catalogue opens, whether it holds the code or not.
    bool found;
    return FindFirst(rec, 1, [code](const GridItem& r) { return r.epsgCode == code; }, found);
}

bool Grid::FindMatching(const std::function<bool(const GridItem&)>& match, GridItem& rec)
{
    CallTrace trace("Grid::FindMatching");
    rec.Clear();
    bool found;
    return FindFirst(rec, LastField, match, found) && found;
}

namespace {

bool FindByField(const char* text, Array<GridItem>& results, int field)
{
    results.Clear();
    if (!text || !*text)
        return true;
    Catalogue catalogue;
    if (!catalogue.Open())
        return false;
    String line;
    GridItem rec;
    while (catalogue.Next(line)) {
        rec.Clear();
        rec.ReadFields(line, 0, field);
        const String& value = field == RegionField ? rec.region : rec.country;
        if (value == text) {
            rec.ReadFields(line, field + 1, LastField);
            results.Add(rec);
        }
    }
    return true;
}

} // namespace

bool Grid::FindByRegion(const char* region, Array<GridItem>& results)
{
    CallTrace trace("Grid::FindByRegion");
    return FindByField(region, results, RegionField);
}

bool Grid::FindByCountry(const char* country, Array<GridItem>& results)
{
    CallTrace trace("Grid::FindByCountry");
    return FindByField(country, results, CountryField);
}
