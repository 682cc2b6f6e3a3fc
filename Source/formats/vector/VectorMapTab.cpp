#include "formats/vector/VectorMapTab.h"

#include "formats/vector/VectorSave.h"
#include "foundation/ByteReader.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "foundation/WideString.h"
#include "layers/LayerFactory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kTabMagic[] = "RVTAB";
const char kMapMagic[] = "RVMAP";
const uint8_t kVersion = 1;
const size_t kMapHeaderLength = 9;
const size_t kRowHead = 5; // tag, length
const size_t kEntryHead = 13; // tag, length, row offset
const uint32_t kMaxPayload = 0x7FFFFFF0; // what a blob's int length can hold

void Put(std::vector<uint8_t>& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Texts are stored in the header's code page; UTF-16 cannot be (texts end
// at a 0 byte), so it is kept as UTF-8.
int StoredCodePage(int codePage)
{
    return codePage <= 0 || codePage == kCodePageUtf16 ? kCodePageUtf8 : codePage;
}

bool IsPair(const std::string& path)
{
    return LowerExtension(path) == ".map";
}

std::vector<uint8_t> TabHeader(const Table& table, int codePage)
{
    std::vector<uint8_t> b(kTabMagic, kTabMagic + 5);
    b.push_back(kVersion);
    Put(b, uint16_t(codePage), 2);
    int count = std::min(table.GetFieldCount(), 0xFFFF);
    Put(b, uint16_t(count), 2);
    String name;
    for (int f = 0; f < count; ++f) {
        const Field* field = table.fields[f];
        b.push_back(uint8_t(field->Type));
        Put(b, uint16_t(std::clamp(field->Width, 0, 0xFFFF)), 2);
        b.push_back(uint8_t(std::clamp(field->Decimals, 0, 255)));
        name.SetToCodePage(field->Name.GetText(), codePage);
        size_t length = std::min<size_t>(size_t(name.GetLength()), 255);
        b.push_back(uint8_t(length));
        b.insert(b.end(), name.GetText(), name.GetText() + length);
    }
    return b;
}

std::vector<uint8_t> MapHeader(const LayerVector& layer, const Table& table)
{
    std::vector<uint8_t> b(kMapMagic, kMapMagic + 5);
    b.push_back(kVersion);
    b.push_back(uint8_t(layer.geomType));
    b.push_back(const_cast<LayerVector&>(layer).Coordinates3d.GetInt() ? 1 : 0);
    b.push_back(uint8_t(std::clamp(table.precision, 0, 13)));
    return b;
}

// Where the geometry items of a blob end and its values begin; -1 when the
// bytes do not hold a geometry.
int GeometryEnd(const uint8_t* bytes, int length)
{
    BlobReader r(bytes, length);
    uint32_t type;
    uint64_t v;
    if (!r.ReadVarint(type))
        return -1;
    if (type == GeometryNone)
        return r.GetPosition();
    for (int i = 0; i < 6; ++i)
        if (!r.ReadVarint64(v))
            return -1;
    uint32_t parts;
    if (!r.ReadVarint(parts))
        return -1;
    for (uint32_t p = 0; p < parts; ++p) {
        uint32_t points;
        if (!r.ReadVarint(points) || points > uint32_t(r.GetRemaining()))
            return -1;
        for (uint64_t k = 0; k < uint64_t(points) * 3; ++k)
            if (!r.ReadVarint64(v))
                return -1;
    }
    return r.GetPosition();
}

void TextsToCodePage(Record& record, int codePage)
{
    if (codePage == kCodePageUtf8)
        return;
    String converted;
    for (Property& cell : record.values)
        if (cell.type >= ValueBool && cell.GetKind() == ValueKind::Text) {
            converted.SetToCodePage(cell.GetText(), codePage);
            cell.SetText(converted.GetText());
        }
}

void TextsFromCodePage(Record& record, int codePage)
{
    if (codePage == kCodePageUtf8)
        return;
    String converted;
    for (Property& cell : record.values)
        if (cell.type >= ValueBool && cell.GetKind() == ValueKind::Text) {
            const char* t = cell.GetText();
            converted.SetFromCodePage(t, codePage, int(std::strlen(t)) + 1);
            cell.SetText(converted.GetText());
        }
}

// One record's ".tab" row payload and ".map" geometry payload.
bool EncodeRecord(Record& record, int precision, int codePage, bool withGeometry, std::vector<uint8_t>& row,
    std::vector<uint8_t>& shape)
{
    TextsToCodePage(record, codePage);
    record.precision = precision;
    if (!withGeometry)
        record.geometry.Init(GeometryNone);
    if (!record.Encode())
        return false;
    const uint8_t* bytes = record.blob.GetData();
    int length = record.blob.GetCount();
    int split = GeometryEnd(bytes, length);
    if (split < 0 || uint32_t(length) > kMaxPayload)
        return false;
    shape.assign(bytes, bytes + split);
    row.assign(bytes + split, bytes + length);
    return true;
}

void AddRow(std::vector<uint8_t>& tab, const std::vector<uint8_t>& row)
{
    tab.push_back(1);
    Put(tab, uint32_t(row.size()), 4);
    tab.insert(tab.end(), row.begin(), row.end());
}

void AddEntry(std::vector<uint8_t>& map, uint64_t rowOffset, const std::vector<uint8_t>& shape)
{
    map.push_back(1);
    Put(map, uint32_t(shape.size()), 4);
    Put(map, rowOffset, 8);
    map.insert(map.end(), shape.begin(), shape.end());
}

bool ReadAt(File& file, uint64_t offset, void* out, int n)
{
    return file.Seek(int64_t(offset), 0) && file.ReadExact(out, n);
}

bool HeaderMatches(const std::string& path, const std::vector<uint8_t>& header)
{
    File file;
    std::vector<uint8_t> disk(header.size());
    return file.Open(path.c_str(), File::kRead, kCodePageUtf8)
        && file.ReadExact(disk.data(), int(disk.size())) && disk == header;
}

// The update in place: rows and entries of new and changed records are
// appended, and the stored entries of deleted and changed records voided,
// all as patches of one committed set: a crash leaves the old rows or the
// new ones, each once. False when the commit failed; the files then no
// longer end where the state says, so the next save writes them whole.
bool UpdateFiles(LayerVector& layer, const std::string& mapPath, const std::string& tabPath, bool pair,
    int codePage, MapTabState& state)
{
    Table& table = layer.table;
    const uint64_t headerEnd = pair ? kMapHeaderLength : 0;
    uint64_t tabEnd = state.tabEnd, mapEnd = state.mapEnd;
    std::vector<uint8_t> tabAdd, mapAdd, row, shape;
    RowUpdate rows(table, pair ? state.mapEnd : state.tabEnd);
    Record record;
    table.Populate(record);
    for (int i : rows.Appended()) {
        if (!table.GetRecord(i, record, true, nullptr)
            || !EncodeRecord(record, table.precision, codePage, pair, row, shape))
            return Fail(FileError::CannotWrite, tabPath.c_str());
        uint64_t rowOffset = tabEnd + tabAdd.size();
        AddRow(tabAdd, row);
        if (pair) {
            rows.Keep(i, mapEnd + mapAdd.size());
            AddEntry(mapAdd, rowOffset, shape);
        } else
            rows.Keep(i, rowOffset);
    }
    SaveFiles files(pair ? mapPath : tabPath);
    if (!tabAdd.empty() && !files.Patch(tabPath, tabEnd, tabAdd.data(), tabAdd.size()))
        return false;
    if (pair && !mapAdd.empty() && !files.Patch(mapPath, mapEnd, mapAdd.data(), mapAdd.size()))
        return false;
    const uint8_t zero = 0;
    File map;
    if (pair && !rows.Voided().empty() && !map.Open(mapPath.c_str(), File::kRead, kCodePageUtf8))
        return Fail(FileError::CannotOpenForSaving, mapPath.c_str());
    for (int i : rows.Voided()) {
        const uint64_t key = table.slots[i].sourceKey;
        if (key < (pair ? headerEnd : 6))
            continue;
        if (pair) {
            uint8_t offset[8];
            if (!ReadAt(map, key + kRowHead, offset, 8))
                return Fail(FileError::Damaged, mapPath.c_str());
            uint64_t rowOffset = 0;
            for (int k = 7; k >= 0; --k)
                rowOffset = (rowOffset << 8) | offset[k];
            if (!files.Patch(mapPath, key, &zero, 1))
                return false;
            if (rowOffset < state.tabEnd && !files.Patch(tabPath, rowOffset, &zero, 1))
                return false;
        } else if (!files.Patch(tabPath, key, &zero, 1))
            return false;
    }
    map.Close();
    if (!files.Commit())
        return false;
    rows.Finish(table, false);
    state.tabEnd = tabEnd + tabAdd.size();
    state.mapEnd = mapEnd + mapAdd.size();
    return true;
}

// Reads the ".tab" rows: offsets of the whole ones and the end of the last.
struct TabFile {
    std::vector<uint8_t> bytes;
    size_t headerEnd = 0;
    size_t end = 0;
    int codePage = kCodePageUtf8;
};

bool ReadTabHeader(TabFile& tab, Table& table)
{
    ByteReader r(tab.bytes.data(), tab.bytes.size(), ByteReader::Little);
    const uint8_t* magic = r.Take(5);
    uint8_t version = r.U8();
    int codePage = r.U16();
    int count = r.U16();
    if (r.Failed() || std::memcmp(magic, kTabMagic, 5) != 0 || version != kVersion)
        return false;
    tab.codePage = StoredCodePage(codePage);
    String name;
    for (int f = 0; f < count; ++f) {
        int type = r.U8();
        int width = r.U16();
        int decimals = r.U8();
        int length = r.U8();
        const uint8_t* bytes = r.Take(size_t(length));
        if (r.Failed() || type < ValueBool || type > ValueDocument)
            return false;
        std::string raw(reinterpret_cast<const char*>(bytes), size_t(length));
        name.SetFromCodePage(raw.c_str(), tab.codePage, length + 1);
        if (!table.AddField(name.GetText(), type, width, decimals, 0, nullptr, false))
            return false;
    }
    tab.headerEnd = r.Position();
    // Rows run to the end; a torn last one is left out.
    size_t at = tab.headerEnd;
    while (r.Contains(at, kRowHead)) {
        uint64_t length = r.U32At(at + 1);
        uint8_t tag = r.U8At(at);
        if (tag > 1)
            return false;
        if (!r.Contains(at + kRowHead, length))
            break;
        at += kRowHead + length;
    }
    tab.end = at;
    return true;
}

bool IsRowAt(const TabFile& tab, uint64_t offset, uint32_t& length)
{
    if (offset < tab.headerEnd || offset + kRowHead > tab.end)
        return false;
    ByteReader r(tab.bytes.data(), tab.end, ByteReader::Little);
    length = r.U32At(size_t(offset) + 1);
    return r.Contains(size_t(offset) + kRowHead, length);
}

bool AddDecoded(LayerVector& layer, Record& record, const uint8_t* bytes, size_t length, int codePage,
    uint64_t key)
{
    record.Clear();
    record.precision = layer.table.precision;
    if (length > kMaxPayload || !record.Decode(bytes, int(length), nullptr, -1))
        return false;
    TextsFromCodePage(record, codePage);
    record.sourceKey = key;
    return layer.table.AddRecord(record, WriteLoad);
}

} // namespace

bool LoadMapTab(LayerVector& layer, MapTabState& state)
{
    std::string path = layer.Source.GetText() ? layer.Source.GetText() : "";
    bool pair = IsPair(path);
    std::string tabPath = pair ? WithExtension(path, ".tab") : path;
    state.known = false;
    if (!FinishSaveSet(path))
        return false;
    std::vector<uint8_t> map;
    TabFile tab;
    if (pair && !ReadFileBytes(path, map))
        return Fail(FileError::CannotOpen, path.c_str());
    if (!ReadFileBytes(tabPath, tab.bytes))
        return Fail(FileError::CannotOpen, tabPath.c_str());
    LoadFrame frame(layer);
    Table& table = layer.table;
    if (!ReadTabHeader(tab, table))
        return Fail(tab.bytes.size() >= 5 && std::memcmp(tab.bytes.data(), kTabMagic, 5) == 0 ? FileError::Damaged : FileError::UnsupportedFormat,
            tabPath.c_str());
    layer.CodePage.SetInt(tab.codePage);
    Record record;
    table.Populate(record);
    std::vector<uint8_t> blob;
    size_t mapEnd = 0;
    if (pair) {
        ByteReader r(map.data(), map.size(), ByteReader::Little);
        const uint8_t* magic = r.Take(5);
        uint8_t version = r.U8();
        int geomType = r.U8();
        int flags = r.U8();
        int precision = r.U8();
        if (r.Failed() || std::memcmp(magic, kMapMagic, 5) != 0 || version != kVersion)
            return Fail(FileError::UnsupportedFormat, path.c_str());
        if (geomType > GeometryArea || precision > 13 || flags > 1)
            return Fail(FileError::Damaged, path.c_str());
        layer.geomType = geomType;
        layer.Coordinates3d.SetInt(flags & 1);
        layer.SetGeomDec(precision);
        table.precision = precision;
        size_t at = kMapHeaderLength;
        while (r.Contains(at, kEntryHead)) {
            uint8_t tag = r.U8At(at);
            uint64_t length = r.U32At(at + 1);
            uint64_t rowOffset = r.U64At(at + kRowHead);
            if (tag > 1)
                return Fail(FileError::Damaged, path.c_str());
            if (!r.Contains(at + kEntryHead, length))
                break; // torn by an interrupted append
            if (tag == 1) {
                uint32_t rowLength = 0;
                if (!IsRowAt(tab, rowOffset, rowLength))
                    return Fail(FileError::Damaged, path.c_str());
                const uint8_t* row = tab.bytes.data() + rowOffset;
                if (row[0] == 1) {
                    blob.assign(map.data() + at + kEntryHead, map.data() + at + kEntryHead + length);
                    blob.insert(blob.end(), row + kRowHead, row + kRowHead + rowLength);
                    if (!AddDecoded(layer, record, blob.data(), blob.size(), tab.codePage, at))
                        return Fail(FileError::Damaged, path.c_str());
                }
            }
            at += kEntryHead + length;
        }
        mapEnd = at;
    } else {
        size_t at = tab.headerEnd;
        while (at < tab.end) {
            const uint8_t* row = tab.bytes.data() + at;
            uint32_t length = uint32_t(row[1]) | uint32_t(row[2]) << 8 | uint32_t(row[3]) << 16
                | uint32_t(row[4]) << 24;
            if (row[0] == 1) {
                blob.assign(1, uint8_t(GeometryNone));
                blob.insert(blob.end(), row + kRowHead, row + kRowHead + length);
                if (!AddDecoded(layer, record, blob.data(), blob.size(), tab.codePage, at))
                    return Fail(FileError::Damaged, tabPath.c_str());
            }
            at += kRowHead + length;
        }
    }
    frame.Finish();
    state.known = true;
    state.path = path;
    state.mapEnd = mapEnd;
    state.tabEnd = tab.end;
    return true;
}

namespace {

// Every row not deleted appended after the headers, in table order.
bool EncodeWhole(Table& source, bool pair, int codePage, RowUpdate& rows, std::vector<uint8_t>& tab,
    std::vector<uint8_t>& map)
{
    std::vector<uint8_t> row, shape;
    Record record;
    source.Populate(record);
    for (int i : rows.Written(false)) {
        if (!source.GetRecord(i, record, true, nullptr)
            || !EncodeRecord(record, source.precision, codePage, pair, row, shape))
            return false;
        uint64_t rowOffset = tab.size();
        AddRow(tab, row);
        if (pair) {
            rows.Keep(i, map.size());
            AddEntry(map, rowOffset, shape);
        } else
            rows.Keep(i, rowOffset);
    }
    return true;
}

} // namespace

bool SaveMapTabInto(LayerVector& layer, Table& other, MapTabState& state, SaveFiles& files)
{
    std::string path = layer.Source.GetText() ? layer.Source.GetText() : "";
    if (path.empty())
        return Fail(FileError::CannotOpenForSaving, path.c_str());
    bool pair = IsPair(path);
    std::string tabPath = pair ? WithExtension(path, ".tab") : path;
    int codePage = StoredCodePage(layer.CodePage.GetInt());
    std::vector<uint8_t> tab = TabHeader(other, codePage);
    std::vector<uint8_t> map = pair ? MapHeader(layer, other) : std::vector<uint8_t>();
    RowUpdate rows(other, 0);
    if (!EncodeWhole(other, pair, codePage, rows, tab, map))
        return Fail(FileError::CannotWrite, tabPath.c_str());
    // Whatever the commit does, this layer's files no longer hold what it read.
    if (state.path == path)
        state.known = false;
    return (!pair || files.Write(path, map)) && files.Write(tabPath, tab);
}

bool SaveMapTab(LayerVector& layer, Table* other, MapTabState& state)
{
    std::string path = layer.Source.GetText() ? layer.Source.GetText() : "";
    if (path.empty())
        return Fail(FileError::CannotOpenForSaving, path.c_str());
    Table& source = other ? *other : layer.table;
    bool pair = IsPair(path);
    std::string tabPath = pair ? WithExtension(path, ".tab") : path;
    int codePage = StoredCodePage(layer.CodePage.GetInt());
    std::vector<uint8_t> tabHeader = TabHeader(source, codePage);
    std::vector<uint8_t> mapHeader = pair ? MapHeader(layer, source) : std::vector<uint8_t>();

    if (CanUpdateInPlace(source, other, state.known, state.path, path,
            {{tabPath, int64_t(state.tabEnd)}, {pair ? path : tabPath, int64_t(pair ? state.mapEnd : state.tabEnd)}})
        && HeaderMatches(tabPath, tabHeader) && (!pair || HeaderMatches(path, mapHeader))) {
        bool ok = UpdateFiles(layer, path, tabPath, pair, codePage, state);
        if (!ok)
            state.known = false;
        return ok;
    }

    std::vector<uint8_t> tab = std::move(tabHeader), map = std::move(mapHeader);
    RowUpdate rows(source, 0);
    if (!EncodeWhole(source, pair, codePage, rows, tab, map))
        return Fail(FileError::CannotWrite, tabPath.c_str());
    SaveFiles files;
    if ((pair && !files.Write(path, map)) || !files.Write(tabPath, tab) || !files.Commit()) {
        state.known = false;
        return false;
    }
    if (other) {
        // Another table's save leaves this layer's marks alone; its own
        // files now hold something else.
        if (state.path == path)
            state.known = false;
        return true;
    }
    rows.Finish(layer.table, true);
    state.known = true;
    state.path = path;
    state.mapEnd = map.size();
    state.tabEnd = tab.size();
    return true;
}

VectorMapTab::VectorMapTab(int typeCode)
{
    type = typeCode;
}

bool VectorMapTab::Open()
{
    return false;
}

bool VectorMapTab::Load(const double*)
{
    return LoadMapTab(*this, state);
}

bool VectorMapTab::Save(Table* other)
{
    return SaveMapTab(*this, other, state);
}

bool VectorMapTab::SaveInto(Table& other, SaveFiles& files)
{
    return SaveMapTabInto(*this, other, state, files);
}

namespace {

Layer* MakeMap(LayerGroup*)
{
    return new VectorMapTab(TypeVectorMap);
}

Layer* MakeTab(LayerGroup*)
{
    return new VectorMapTab(TypeTableTab);
}

} // namespace

void VectorMapTab::Register()
{
    RegisterLayerClass("VectorMap", MakeMap, TypeVectorMap);
    RegisterLayerClass("TableTab", MakeTab, TypeTableTab);
}

bool MapTabLogStorage::Save(VectorLog& layer, Table* other)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return SaveMapTab(layer, other, m_states[&layer]);
}

bool MapTabLogStorage::Load(VectorLog& layer, const double*)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return LoadMapTab(layer, m_states[&layer]);
}
