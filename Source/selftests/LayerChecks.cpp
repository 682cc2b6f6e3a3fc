#include "selftests/UnitTest.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/String.h"
#include "layers/LayerType.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace UnitTest {

std::string RandomStem()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string stem;
    for (int i = 0; i < 10; ++i)
        stem += kLetters[Random(62)];
    return stem;
}

void RemoveStemFiles(const char* folder, const std::string& stem)
{
    std::error_code ec;
    std::vector<std::string> doomed;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().compare(0, stem.size(), stem) == 0)
            doomed.push_back(it->path().string());
    for (const std::string& path : doomed) {
        KeepCopy(path.c_str());
        DeletePath(path.c_str());
    }
}

} // namespace UnitTest

namespace {

enum Member { MapTab, ShpDbf, Dxf, MifMid, Txt, Crd, Bna };

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Rect RandomRect()
{
    Rect r;
    r.x0 = Random(10000);
    r.y0 = Random(10000);
    // Never a flat one: a zero-area ring is no area, and the writers drop it.
    const double dx = 1 + Random(9999), dy = 1 + Random(9999);
    r.x1 = r.x0 + dx;
    r.y1 = r.y0 + dy;
    return r;
}

bool SetRect(Geometry& g, const Rect& r)
{
    g.Init(GeometryArea);
    return g.AddPoint({r.x0, r.y0, 0}) && g.AddPoint({r.x1, r.y0, 0}) && g.AddPoint({r.x1, r.y1, 0})
        && g.AddPoint({r.x0, r.y1, 0});
}

// Exactly the rectangle's corners from its first one on. The DXF, MIF and
// BNA files keep outer rings clockwise, so the ring may come back running
// the other way round.
bool SameRect(const Geometry& g, const Rect& r)
{
    if (g.GetPointCount() != 4)
        return false;
    const Point want[4] = {{r.x0, r.y0, 0}, {r.x1, r.y0, 0}, {r.x1, r.y1, 0}, {r.x0, r.y1, 0}};
    auto matches = [&](int step) {
        for (int k = 0; k < 4; ++k) {
            const Point p = g.GetPoint(k);
            const Point& w = want[(4 + k * step) % 4];
            if (p.x != w.x || p.y != w.y || p.z != 0)
                return false;
        }
        return true;
    };
    return matches(1) || matches(-1);
}

Point RandomPoint()
{
    Point p;
    p.x = Random(10000);
    p.y = Random(10000);
    p.z = Random(1000);
    return p;
}

// A number from a cell of any kind: text cells (every column of a text
// table) are parsed.
double CellNumber(const Record& r, int index)
{
    if (index < 0 || index >= r.GetCount())
        return NAN;
    const Property& cell = r.values[index];
    if (cell.GetKind() == ValueKind::Text) {
        const char* text = cell.GetText();
        return text ? std::strtod(text, nullptr) : NAN;
    }
    return cell.GetReal();
}

bool CellIs(const Record& r, int index, double want, double tolerance = 0)
{
    const double v = CellNumber(r, index);
    return tolerance > 0 ? std::fabs(v - want) < tolerance : v == want;
}

bool TextIs(const Record& r, int index, const char* want)
{
    const char* text = r.GetText(index);
    return text && String(text) == want;
}

std::string Str(int i)
{
    return "Str" + std::to_string(i);
}

void SetNumber(Record& r, int index, double v)
{
    if (index < 0 || index >= r.GetCount())
        return;
    Property& cell = r.values[index];
    if (cell.GetKind() == ValueKind::Text)
        cell.SetText(std::to_string(int64_t(v)).c_str());
    else if (cell.GetKind() == ValueKind::Integer)
        cell.SetInt(int(v));
    else
        cell.SetReal(v);
}

void SetCellText(Record& r, int index, const std::string& text)
{
    if (index >= 0 && index < r.GetCount())
        r.values[index].SetText(text.c_str());
}

struct FieldDef {
    const char* name;
    int type, width, decimals;
};
const FieldDef kPlainFields[] = {{"ID", 4, 8, 0}, {"Value", 12, 12, 5}, {"Text", 16, 8, 0}};
const FieldDef kDxfFields[] = {{"ID", 4, 4, 0}, {"Entity", 16, 16, 0}, {"Layer", 16, 32, 0}, {"Colour", 4, 4, 0},
    {"Label", 16, 32, 0}, {"Attribute", 16, 16, 0}, {"Height", 12, 12, 2}, {"Size", 12, 12, 2},
    {"Rotate", 12, 5, 2}};
const FieldDef kCrdFields[] = {
    {"PONT_ID", 4, 8, 0}, {"PosX", 12, 12, 6}, {"PosY", 12, 12, 6}, {"PosZ", 12, 12, 6}, {"Text", 16, 8, 0}};
const FieldDef kBnaFields[] = {
    {"ID", 4, 8, 0}, {"Label1", 16, 64, 0}, {"Label2", 16, 64, 0}, {"Length", 12, 12, 2}, {"Area", 12, 12, 2}};

struct MemberInfo {
    const char* name;
    const char* extensions[4]; // the first names Source
    int geometryType; // 0: not set
};
const MemberInfo kMembers[] = {
    {"Test MapTab vector layer", {".map", ".tab"}, GeometryArea},
    {"Test ShpDbf vector layer", {".shp", ".dbf", ".shx", ".cpg"}, GeometryArea},
    {"Test Dxf vector layer", {".dxf"}, GeometryArea},
    {"Test MifMid vector layer", {".mif", ".mid"}, GeometryArea},
    {"Test Text vector layer", {".txt"}, 0},
    {"Test Crd vector layer", {".crd"}, GeometryPoint},
    {"Test Bna vector layer", {".bna"}, GeometryArea},
};

std::unique_ptr<LayerVector> MakeLayer(Member m, Grid* grid)
{
    switch (m) {
    case MapTab: return std::make_unique<VectorMapTab>();
    case ShpDbf: return std::make_unique<VectorShpDbf>();
    case Dxf: return std::make_unique<VectorDxf>();
    case MifMid: return std::make_unique<VectorMifMid>(grid, 9);
    case Txt: return std::make_unique<VectorText>(TypeTableTxt);
    case Crd: return std::make_unique<VectorText>(TypeTableCrd);
    case Bna: return std::make_unique<VectorBna>();
    }
    return nullptr;
}

bool AddFields(Table& table, const FieldDef* defs, int count)
{
    for (int i = 0; i < count; ++i)
        if (!table.AddField(defs[i].name, defs[i].type, defs[i].width, defs[i].decimals, 3, nullptr, false))
            return false;
    return true;
}

// Sets the fields back by position after a load and clears the
// structure-changed mark, so the next save updates the file.
bool RestoreFields(Table& table, const FieldDef* defs, int count)
{
    for (int i = 0; i < count; ++i)
        if (!table.ModifyField(i, defs[i].name, defs[i].type, defs[i].width, defs[i].decimals))
            return false;
    table.fieldsChanged = false;
    return true;
}

// One run of a member's round trip. Every file whose name starts with the
// run's stem goes when the run ends, whatever happened: the backups of a
// whole rewrite and what a failed save left included.
class FormatRoundTrip {
public:
    FormatRoundTrip(Member member, const char* dataRoot, Grid* grid)
        : m_member(member)
        , m_root(dataRoot ? dataRoot : "")
        , m_stem(UnitTest::RandomStem())
        , m_layer(MakeLayer(member, grid))
    {
    }
    ~FormatRoundTrip()
    {
        m_layer.reset();
        if (!m_root.empty())
            UnitTest::RemoveStemFiles(m_root.c_str(), m_stem);
    }
    FormatRoundTrip(const FormatRoundTrip&) = delete;
    FormatRoundTrip& operator=(const FormatRoundTrip&) = delete;

    bool Run();

private:
    bool Save();
    bool Load();
    bool Build();
    bool FillFirst(int i);
    bool CompareFirst(int i);
    bool SecondPass();
    bool CompareSecond();

    Member m_member;
    std::string m_root;
    std::string m_stem;
    std::unique_ptr<LayerVector> m_layer;
    Record m_record;
    Rect m_rect37, m_newRect37;
    Point m_point37, m_newPoint37;
};

bool FormatRoundTrip::Save()
{
    if (m_member == Dxf) {
        CallTrace trace("VectorDxf::Save");
        return static_cast<VectorDxf&>(*m_layer).SaveDxf(nullptr) == 0;
    }
    return m_layer->Save(nullptr);
}

bool FormatRoundTrip::Load()
{
    Table& table = m_layer->table;
    if (m_member == Dxf) {
        CallTrace trace("VectorDxf::Load");
        if (static_cast<VectorDxf&>(*m_layer).LoadDxf() != 0)
            return false;
        if (!RestoreFields(table, kDxfFields, 9))
            return false;
    } else if (!m_layer->Load(nullptr)) {
        return false;
    }
    if (m_member == Txt) {
        if (!RestoreFields(table, kPlainFields, 3))
            return false;
    } else if (m_member != Dxf && !table.Populate(m_record)) {
        return false;
    }
    return table.GetRecordCount() == 100;
}

bool FormatRoundTrip::Build()
{
    if (!m_layer || m_root.empty())
        return false;
    const MemberInfo& info = kMembers[m_member];
    m_layer->Name.SetText(info.name);
    m_layer->Source.SetText((m_root + m_stem + info.extensions[0]).c_str());
    if (info.geometryType)
        m_layer->geomType = info.geometryType;
    Table& table = m_layer->table;
    switch (m_member) {
    case Dxf:
        if (!m_layer->CreateDefaultFields(false))
            return false;
        break;
    case Crd:
        if (!AddFields(table, kCrdFields, 5))
            return false;
        break;
    case Bna:
        if (!AddFields(table, kBnaFields, 5))
            return false;
        break;
    default:
        if (!AddFields(table, kPlainFields, 3))
            return false;
        break;
    }
    return table.Populate(m_record);
}

bool FormatRoundTrip::FillFirst(int i)
{
    Record& r = m_record;
    r.Clear();
    switch (m_member) {
    case Txt:
    case MapTab:
    case ShpDbf:
    case MifMid:
        SetNumber(r, 0, i);
        SetNumber(r, 1, i * 3.14159);
        SetCellText(r, 2, Str(i));
        break;
    case Dxf:
        SetNumber(r, 0, i);
        SetCellText(r, 1, Str(i));
        SetNumber(r, 6, i * 3.14159);
        break;
    case Crd:
        SetCellText(r, 4, Str(i));
        break;
    case Bna:
        SetCellText(r, 1, std::to_string(i));
        SetCellText(r, 2, Str(i));
        break;
    }
    if (m_member == Crd) {
        const Point p = RandomPoint();
        if (i == 37)
            m_point37 = p;
        r.geometry.Init(GeometryPoint);
        if (!r.geometry.AddPoint(p))
            return false;
    } else if (m_member != Txt) {
        const Rect rect = RandomRect();
        if (i == 37)
            m_rect37 = rect;
        if (!SetRect(r.geometry, rect))
            return false;
    }
    return m_layer->table.AddRecord(r, WriteUser);
}

bool FormatRoundTrip::CompareFirst(int i)
{
    Record& r = m_record;
    m_layer->table.GetRecord(i, r, false, nullptr);
    switch (m_member) {
    case MapTab:
    case ShpDbf:
    case MifMid:
    case Txt:
        if (!CellIs(r, 0, i) || !CellIs(r, 1, i * 3.14159, 0.0001) || !TextIs(r, 2, Str(i).c_str()))
            return false;
        break;
    case Dxf:
        if (!CellIs(r, 0, i) || !TextIs(r, 1, Str(i).c_str()))
            return false;
        break;
    case Crd:
        if (!CellIs(r, 0, i + 1) || !TextIs(r, 4, Str(i).c_str()))
            return false;
        if (i == 37
            && (!CellIs(r, 1, m_point37.x, 0.0001) || !CellIs(r, 2, m_point37.y, 0.0001)
                || !CellIs(r, 3, m_point37.z, 0.0001)))
            return false;
        return true;
    case Bna:
        if (!CellIs(r, 1, i) || !TextIs(r, 2, Str(i).c_str()))
            return false;
        break;
    }
    return i != 37 || m_member == Txt || SameRect(r.geometry, m_rect37);
}

bool FormatRoundTrip::SecondPass()
{
    Record& r = m_record;
    Table& table = m_layer->table;
    // The added record.
    r.Clear();
    switch (m_member) {
    case MapTab:
    case ShpDbf:
    case MifMid:
    case Txt:
        SetNumber(r, 0, 100);
        SetNumber(r, 1, 314.159);
        SetCellText(r, 2, Str(100));
        break;
    case Dxf:
        SetNumber(r, 0, 100);
        SetCellText(r, 1, Str(100));
        SetNumber(r, 6, 314.159);
        break;
    case Crd:
        SetCellText(r, 4, Str(100));
        break;
    case Bna:
        SetCellText(r, 1, "100");
        SetCellText(r, 2, Str(100));
        break;
    }
    if (m_member == Crd) {
        r.geometry.Init(GeometryPoint);
        if (!r.geometry.AddPoint(RandomPoint()))
            return false;
    } else if (m_member != Txt && !SetRect(r.geometry, RandomRect())) {
        return false;
    }
    if (!table.AddRecord(r, WriteUser))
        return false;

    // Record 37 changed in place: its flags and stored position stay as read.
    if (!table.GetRecord(37, r, false, nullptr))
        return false;
    switch (m_member) {
    case MapTab:
    case ShpDbf:
    case MifMid:
        SetNumber(r, 0, 101);
        SetNumber(r, 1, 317.30059);
        SetCellText(r, 2, Str(101));
        break;
    case Txt:
        SetNumber(r, 0, 137);
        SetNumber(r, 1, 430.39783);
        SetCellText(r, 2, Str(137));
        break;
    case Dxf:
        SetNumber(r, 0, 101);
        SetCellText(r, 1, Str(101));
        SetNumber(r, 6, 317.30059);
        break;
    case Crd:
        for (int k = 0; k < 4; ++k)
            SetNumber(r, k, 0);
        SetCellText(r, 4, Str(101));
        break;
    case Bna:
        SetCellText(r, 1, "101");
        SetCellText(r, 2, Str(101));
        break;
    }
    if (m_member == Crd) {
        m_newPoint37 = RandomPoint();
        r.geometry.Init(GeometryPoint);
        if (!r.geometry.AddPoint(m_newPoint37))
            return false;
    } else if (m_member != Txt) {
        m_newRect37 = RandomRect();
        if (!SetRect(r.geometry, m_newRect37))
            return false;
    }
    if (!table.UpdateRecord(37, r, WriteUser, true))
        return false;
    table.DeleteRecord(73, WriteAction);
    return true;
}

bool FormatRoundTrip::CompareSecond()
{
    Record& r = m_record;
    Table& table = m_layer->table;
    // Where the changed record lands: a whole rewrite keeps table order.
    const int changed = m_member == ShpDbf ? 37 : 98;
    table.GetRecord(changed, r, false, nullptr);
    switch (m_member) {
    case MapTab:
    case ShpDbf:
    case MifMid:
        if (!CellIs(r, 0, 101) || !CellIs(r, 1, 317.30059, 0.0001) || !TextIs(r, 2, "Str101")
            || !SameRect(r.geometry, m_newRect37))
            return false;
        break;
    case Txt:
        if (!CellIs(r, 0, 99) || !CellIs(r, 1, 311.01741, 0.0001) || !TextIs(r, 2, "Str99"))
            return false;
        break;
    case Dxf:
        if (!CellIs(r, 0, 101) || !TextIs(r, 1, "Str101") || !SameRect(r.geometry, m_newRect37))
            return false;
        break;
    case Crd:
        if (!CellIs(r, 0, 101) || !CellIs(r, 1, m_newPoint37.x, 0.0001) || !CellIs(r, 2, m_newPoint37.y, 0.0001)
            || !CellIs(r, 3, m_newPoint37.z, 0.0001) || !TextIs(r, 4, "Str101"))
            return false;
        break;
    case Bna:
        if (!CellIs(r, 1, 101) || !TextIs(r, 2, "Str101") || !SameRect(r.geometry, m_newRect37))
            return false;
        break;
    }
    table.GetRecord(99, r, false, nullptr);
    switch (m_member) {
    case MapTab:
    case ShpDbf:
    case MifMid:
        return CellIs(r, 0, 100) && CellIs(r, 1, 314.159, 0.0001) && TextIs(r, 2, "Str100")
            && r.geometry.GetPointCount() == 4;
    case Txt:
        return CellIs(r, 0, 100) && CellIs(r, 1, 314.159, 0.0001) && TextIs(r, 2, "Str100");
    case Dxf:
        return CellIs(r, 0, 100) && TextIs(r, 1, "Str100") && r.geometry.GetPointCount() == 4;
    case Crd:
        return CellIs(r, 0, 102) && TextIs(r, 4, "Str100");
    case Bna:
        return CellIs(r, 1, 100) && TextIs(r, 2, "Str100") && r.geometry.GetPointCount() == 4;
    }
    return false;
}

bool FormatRoundTrip::Run()
{
    if (!Build())
        return false;
    for (int i = 0; i < 100; ++i)
        if (!FillFirst(i))
            return false;
    if (!Save() || !Load())
        return false;
    for (int i = 0; i < 100; ++i)
        if (!CompareFirst(i))
            return false;
    if (!SecondPass() || !Save() || !Load())
        return false;
    return CompareSecond();
}

bool RunRoundTrip(Member member, const char* dataRoot, Grid* grid = nullptr)
{
    FormatRoundTrip trip(member, dataRoot, grid);
    return trip.Run();
}

std::string SamplePath(const char* programFolder, const char* file)
{
    return std::string(programFolder ? programFolder : "") + file;
}

} // namespace

namespace UnitTest {

bool MapTabTest(const char* dataRoot)
{
    return RunRoundTrip(MapTab, dataRoot);
}

bool ShpDbfTest(const char* dataRoot)
{
    return RunRoundTrip(ShpDbf, dataRoot);
}

bool DxfTest(const char* dataRoot)
{
    return RunRoundTrip(Dxf, dataRoot);
}

bool MifMidTest(const char* dataRoot, Grid* grid)
{
    return RunRoundTrip(MifMid, dataRoot, grid);
}

bool TextTest(const char* dataRoot)
{
    return RunRoundTrip(Txt, dataRoot);
}

bool CrdTest(const char* dataRoot)
{
    return RunRoundTrip(Crd, dataRoot);
}

bool BnaTest(const char* dataRoot)
{
    return RunRoundTrip(Bna, dataRoot);
}

// The loaders only prove that the shipped samples open; the layer is not
// kept and a load's failure is shown by the load itself.
int LoadMapTabSample(const char* programFolder)
{
    VectorMapTab layer;
    layer.Name.SetText("Advanced test MapTab vector layer");
    layer.Source.SetText(SamplePath(programFolder, "08.map").c_str());
    return layer.Load(nullptr) ? layer.table.GetRecordCount() : -1;
}

int LoadShpDbfSample(const char* programFolder)
{
    VectorShpDbf layer;
    layer.Name.SetText("Advanced test ShpDbf vector layer");
    layer.Source.SetText(SamplePath(programFolder, "08.shp").c_str());
    return layer.Load(nullptr) ? layer.table.GetRecordCount() : -1;
}

int LoadDxfSample(const char* programFolder)
{
    VectorDxf layer;
    layer.Name.SetText("Advanced test Dxf vector layer");
    layer.Source.SetText(SamplePath(programFolder, "08.dxf").c_str());
    CallTrace trace("VectorDxf::Load");
    return layer.LoadDxf() == 0 ? layer.table.GetRecordCount() : -1;
}

int LoadMifMidSample(const char* programFolder, Grid* grid)
{
    VectorMifMid layer(grid, 9);
    layer.Name.SetText("Advanced test MifMid vector layer");
    layer.Source.SetText(SamplePath(programFolder, "Erdoreszlet.mif").c_str());
    return layer.Load(nullptr) ? layer.table.GetRecordCount() : -1;
}

int LoadTextSample(const char* programFolder)
{
    VectorText layer(TypeTableTxt);
    layer.Name.SetText("Advanced test Text vector layer");
    layer.Source.SetText(SamplePath(programFolder, "08.crd").c_str());
    return layer.Load(nullptr) ? layer.table.GetRecordCount() : -1;
}

} // namespace UnitTest

namespace UnitTest {

std::unique_ptr<LayerVector> OpenSampleCopy(const char* programFolder, int sample, const char* folder, Grid* grid)
{
    struct Sample {
        const char* stem;
        const char* extensions[6]; // the first names Source
    };
    static const Sample kSamples[] = {
        {"08", {".map", ".tab"}},
        {"08", {".shp", ".dbf", ".shx", ".cpg", ".prj"}},
        {"08", {".dxf"}},
        {"Erdoreszlet", {".mif", ".mid"}},
        {"08", {".crd"}},
    };
    if (sample < 0 || sample >= int(sizeof kSamples / sizeof kSamples[0]) || !programFolder || !folder)
        return nullptr;
    const Sample& s = kSamples[sample];
    for (const char* extension : s.extensions) {
        if (!extension)
            break;
        const std::string from = std::string(programFolder) + s.stem + extension;
        const std::string to = std::string(folder) + s.stem + extension;
        std::error_code ec;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec && extension == s.extensions[0])
            return nullptr;
    }
    std::unique_ptr<LayerVector> layer;
    switch (sample) {
    case SampleMapTab: layer = std::make_unique<VectorMapTab>(); break;
    case SampleShpDbf: layer = std::make_unique<VectorShpDbf>(); break;
    case SampleDxf: layer = std::make_unique<VectorDxf>(); break;
    case SampleMifMid: layer = std::make_unique<VectorMifMid>(grid, 9); break;
    default: layer = std::make_unique<VectorText>(TypeTableCrd); break;
    }
    layer->Source.SetText((std::string(folder) + s.stem + s.extensions[0]).c_str());
    if (!layer->Load(nullptr))
        return nullptr;
    return layer;
}

} // namespace UnitTest
