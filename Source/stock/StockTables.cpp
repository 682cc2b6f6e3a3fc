#include "stock/StockTables.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorSave.h"
#include "foundation/Fail.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"

#include <cstdio>
#include <string>
#include <unordered_map>

namespace Stock {

namespace {

struct Column {
    const char* name;
    int type;
    int width;
    int decimals;
};

constexpr Column kHeaderColumns[] = {
    {"GUID", ValueString, 50, 0},
    {"HIVATKOZOTT_GUID", ValueString, 50, 0},
    {"KESZLETMOZGAS_KOD", ValueInt, 8, 0},
    {"KESZLETEZESI_HELY_KOD", ValueInt, 8, 0},
    {"KESZLETEZESI_HELY_NEV", ValueString, 50, 0},
    {"EV", ValueInt, 8, 0},
    {"MUVELETI_LAP_AZONOSITO", ValueString, 50, 0},
    {"CEL_KESZLETEZESI_HELY_KOD", ValueInt, 8, 0},
    {"CEL_KESZLETEZESI_HELY_NEV", ValueString, 50, 0},
    {"PARTNER_ID", ValueInt, 8, 0},
    {"PARTNER_NEV", ValueString, 50, 0},
    {"PARTNER_ORSZAG", ValueString, 50, 0},
    {"PARTNER_IRSZ", ValueString, 20, 0},
    {"PARTNER_TELEPULES", ValueString, 50, 0},
    {"PARTNER_UTCA", ValueString, 50, 0},
    {"RENDSZAM", ValueString, 20, 0},
    {"SZALLITOLEVEL_AZONOSITO", ValueString, 50, 0},
    {"EKAER_SZAM", ValueString, 50, 0},
    {"IDOPONT", ValueTime, 20, 0},
    {"FELHASZNALO_KOD", ValueInt, 8, 0},
    {"IDOBELYEG", ValueTime, 20, 0},
    {"State", ValueInt, 8, 0},
    {"RecType", ValueInt, 8, 0},
};

constexpr Column kItemColumns[] = {
    {"GUID", ValueString, 50, 0},
    {"KESZLETMOZGAS_FEJ_GUID", ValueString, 50, 0},
    {"HIVATKOZOTT_GUID", ValueString, 50, 0},
    {"FAFAJTA_ID", ValueInt, 8, 0},
    {"FATERMEKFAJTA_ID", ValueInt, 8, 0},
    {"UJ_FAFAJTA_ID", ValueInt, 8, 0},
    {"UJ_FATERMEKFAJTA_ID", ValueInt, 8, 0},
    {"MENNYISEG", ValueReal, 12, 3},
};

constexpr Column kBaseColumns[] = {
    {"ID", ValueInt, 8, 0},
    {"NEV", ValueString, 50, 0},
    {"auxINt", ValueInt, 8, 0},
    {"auxDouble", ValueReal, 12, 3},
    {"auxStr", ValueString, 50, 0},
};

constexpr Column kPartnerColumns[] = {
    {"ID", ValueInt, 8, 0},
    {"NEV", ValueString, 50, 0},
    {"ORSZAG", ValueString, 50, 0},
    {"IRANYITOSZAM", ValueString, 50, 0},
    {"TELEPULES", ValueString, 50, 0},
    {"UTCA", ValueString, 50, 0},
    {"ADOSZAM", ValueString, 50, 0},
    {"POSTA_ORSZAG", ValueString, 50, 0},
    {"POSTA_IRANYITOSZAM", ValueString, 50, 0},
    {"POSTA_TELEPULES", ValueString, 50, 0},
    {"POSTA_UTCA", ValueString, 50, 0},
    {"AKTIV", ValueInt, 1, 0},
};

template <size_t N>
void AddColumns(Table& table, const Column (&columns)[N])
{
    for (const Column& c : columns)
        table.AddField(c.name, c.type, c.width, c.decimals, 1, nullptr, false);
}

// Moves one field between a record cell and a record field by the cell's
// name; a column the record lacks reads as empty text or 0.
class Cells {
public:
    Cells(Record& record, bool fromRecord, std::vector<int>* columns)
        : m_record(record)
        , m_from(fromRecord)
        , m_columns(columns)
    {
    }

    void Text(const char* name, String& field)
    {
        Property* cell = Find(name);
        if (m_from) {
            field.Set(cell ? cell->GetText() : "");
            if (field.IsAbsent())
                field.Set("");
        } else if (cell) {
            cell->SetText(field.GetText());
        }
    }
    void Int(const char* name, int32_t& field)
    {
        Property* cell = Find(name);
        if (m_from)
            field = cell ? ReadInt(*cell) : 0;
        else if (cell)
            cell->SetInt(field);
    }
    void Real(const char* name, double& field)
    {
        Property* cell = Find(name);
        if (m_from) {
            field = cell ? ReadReal(*cell) : 0;
        } else if (cell) {
            if (cell->GetKind() == ValueKind::Text) {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%.12g", field);
                cell->SetText(buffer);
            } else {
                cell->SetReal(field);
            }
        }
    }

private:
    // The fields come in the same order for every row, so the k-th lookup
    // of a row finds what the k-th of the first row found.
    Property* Find(const char* name)
    {
        int i;
        if (m_columns && m_next < m_columns->size()) {
            i = (*m_columns)[m_next];
        } else {
            i = m_record.FindValue(name);
            if (m_columns)
                m_columns->push_back(i);
        }
        ++m_next;
        return i < 0 || i >= m_record.GetCount() ? nullptr : &m_record.values[i];
    }
    static int ReadInt(const Property& cell)
    {
        if (cell.GetKind() == ValueKind::Text)
            return TextToInt(cell.GetText() ? cell.GetText() : "");
        if (cell.GetKind() == ValueKind::Real)
            return TruncateToInt(cell.real);
        return cell.integer == NoIntValue ? 0 : cell.integer;
    }
    static double ReadReal(const Property& cell)
    {
        if (cell.GetKind() == ValueKind::Text)
            return TextToReal(cell.GetText() ? cell.GetText() : "");
        if (cell.GetKind() == ValueKind::Integer)
            return cell.integer == NoIntValue ? 0 : cell.integer;
        return cell.real;
    }

    Record& m_record;
    bool m_from;
    std::vector<int>* m_columns;
    size_t m_next = 0;
};

// An identifier as a lookup key: ASCII letters folded, as the comparison of
// identifiers ignores their case.
std::string FoldedKey(const String& text)
{
    std::string key(text.GetText() ? text.GetText() : "");
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

constexpr const char* kHeadersFile = "MovementHeaders.tab";
constexpr const char* kItemsFile = "MovementItems.tab";
// The start the two names share: the pair's commit record names both.
constexpr const char* kPairPrefix = "Movement";

String FilePath(const StockData& data, const char* name)
{
    String path(data.folder.GetText());
    path.Append(name);
    return path;
}

// Opens a table file; false (the layer reports why) when it cannot be read.
// The reader takes a torn last row for an interrupted append and leaves it
// out; these files are only ever written whole, so a torn one has lost rows
// and is refused rather than read in part and later saved over.
bool OpenTable(VectorMapTab& layer, const String& path)
{
    layer.Source.SetText(path.GetText());
    if (!layer.Load(nullptr))
        return false;
    const int64_t size = GetFileSize(path.GetText());
    if (int64_t(layer.state.tabEnd) != size) {
        return Fail(FileError::Damaged, PeerText(path.GetText()).GetText(),
            "its whole rows end at byte " + std::to_string(layer.state.tabEnd) + " of "
                + std::to_string(size));
    }
    return true;
}

Array<CodeItem>* CodeList(StockData& data, int kind)
{
    switch (kind) {
    case kSpecies: return &data.species;
    case kProducts: return &data.products;
    case kStores: return &data.stores;
    case kJobSheets: return &data.jobSheets;
    default: return nullptr;
    }
}

} // namespace

const char* BaseDataFile(int kind)
{
    switch (kind) {
    case kSpecies: return "species.tab";
    case kProducts: return "products.tab";
    case kStores: return "stores.tab";
    case kPartners: return "partners.tab";
    case kJobSheets: return "jobSheets.tab";
    default: return nullptr;
    }
}

void PrepareHeadersTable(Table& table) { AddColumns(table, kHeaderColumns); }

void PrepareItemsTable(Table& table) { AddColumns(table, kItemColumns); }

void PrepareBaseDataTable(Table& table, int kind)
{
    table.FreeRecords();
    table.FreeFields();
    if (kind == kPartners)
        AddColumns(table, kPartnerColumns);
    else
        AddColumns(table, kBaseColumns);
}

void HeaderToRecord(MovementHeader& h, Record& record, bool fromRecord, std::vector<int>* columns)
{
    Cells c(record, fromRecord, columns);
    c.Text("GUID", h.GUID);
    c.Text("HIVATKOZOTT_GUID", h.HIVATKOZOTT_GUID);
    c.Int("KESZLETMOZGAS_KOD", h.KESZLETMOZGAS_KOD);
    c.Int("KESZLETEZESI_HELY_KOD", h.KESZLETEZESI_HELY_KOD);
    c.Text("KESZLETEZESI_HELY_NEV", h.KESZLETEZESI_HELY_NEV);
    c.Int("EV", h.EV);
    c.Text("MUVELETI_LAP_AZONOSITO", h.MUVELETI_LAP_AZONOSITO);
    c.Int("CEL_KESZLETEZESI_HELY_KOD", h.CEL_KESZLETEZESI_HELY_KOD);
    c.Text("CEL_KESZLETEZESI_HELY_NEV", h.CEL_KESZLETEZESI_HELY_NEV);
    c.Int("PARTNER_ID", h.PARTNER_ID);
    c.Text("PARTNER_NEV", h.PARTNER_NEV);
    c.Text("PARTNER_ORSZAG", h.PARTNER_ORSZAG);
    c.Text("PARTNER_IRSZ", h.PARTNER_IRSZ);
    c.Text("PARTNER_TELEPULES", h.PARTNER_TELEPULES);
    c.Text("PARTNER_UTCA", h.PARTNER_UTCA);
    c.Text("RENDSZAM", h.RENDSZAM);
    c.Text("SZALLITOLEVEL_AZONOSITO", h.SZALLITOLEVEL_AZONOSITO);
    c.Text("EKAER_SZAM", h.EKAER_SZAM);
    c.Real("IDOPONT", h.IDOPONT);
    c.Int("FELHASZNALO_KOD", h.FELHASZNALO_KOD);
    c.Real("IDOBELYEG", h.IDOBELYEG);
    c.Int("State", h.State);
    c.Int("RecType", h.RecType);
}

void ItemToRecord(MovementItem& item, Record& record, bool fromRecord, std::vector<int>* columns)
{
    Cells c(record, fromRecord, columns);
    c.Text("GUID", item.GUID);
    c.Text("KESZLETMOZGAS_FEJ_GUID", item.KESZLETMOZGAS_FEJ_GUID);
    c.Text("HIVATKOZOTT_GUID", item.HIVATKOZOTT_GUID);
    c.Int("FAFAJTA_ID", item.FAFAJTA_ID);
    c.Int("FATERMEKFAJTA_ID", item.FATERMEKFAJTA_ID);
    c.Int("UJ_FAFAJTA_ID", item.UJ_FAFAJTA_ID);
    c.Int("UJ_FATERMEKFAJTA_ID", item.UJ_FATERMEKFAJTA_ID);
    c.Real("MENNYISEG", item.MENNYISEG);
}

bool Load(StockData& data)
{
    if (data.folder.IsEmpty())
        return false;
    const String headersPath = FilePath(data, kHeadersFile);
    // A save of the pair that a crash cut short is finished (or undone)
    // before either file is looked at: it may even create them.
    if (!FinishSaveSet(headersPath.GetText(), kPairPrefix))
        return false;
    if (FileExists(headersPath.GetText()) != 1) {
        // Nothing stored yet: the first save may create the files.
        data.movementsRead = true;
        return false;
    }
    VectorMapTab headers(TypeTableTab);
    if (!OpenTable(headers, headersPath))
        return false;
    data.movements.Clear();
    Record record;
    headers.table.Populate(record);
    std::vector<int> columns;
    for (int i = 0; i < headers.table.GetRecordCount(); ++i) {
        if (!headers.table.GetRecord(i, record, false, nullptr))
            continue;
        MovementHeader h{FromStore()};
        HeaderToRecord(h, record, true, &columns);
        if (!data.movements.Add(std::move(h)))
            return false;
    }
    const String itemsPath = FilePath(data, kItemsFile);
    if (FileExists(itemsPath.GetText()) != 1) {
        data.movementsRead = true;
        return false;
    }
    // An unreadable items file keeps saves refused: they would drop its items.
    VectorMapTab items(TypeTableTab);
    if (!OpenTable(items, itemsPath))
        return false;
    data.movementsRead = true;
    // Headers by their identifier in one letter case (the first of equal
    // ones takes the items): tens of thousands of items find theirs at once.
    std::unordered_map<std::string, int> byGuid;
    byGuid.reserve(size_t(data.movements.GetCount()));
    for (int i = 0; i < data.movements.GetCount(); ++i)
        byGuid.emplace(FoldedKey(data.movements[i].GUID), i);
    Record itemRecord;
    items.table.Populate(itemRecord);
    std::vector<int> itemColumns;
    for (int i = 0; i < items.table.GetRecordCount(); ++i) {
        if (!items.table.GetRecord(i, itemRecord, false, nullptr))
            continue;
        MovementItem item{FromStore()};
        ItemToRecord(item, itemRecord, true, &itemColumns);
        auto found = byGuid.find(FoldedKey(item.KESZLETMOZGAS_FEJ_GUID));
        if (found != byGuid.end() && !data.movements[found->second].items.Add(std::move(item)))
            return false;
    }
    return true;
}

bool Save(StockData& data)
{
    if (data.changes == 0 || data.folder.IsEmpty())
        return false;
    if (!data.movementsRead) {
        LogMessage(LogError, "The stored stock movements were not read; they are not overwritten.", nullptr);
        return false;
    }
    Table headers;
    PrepareHeadersTable(headers);
    Record record;
    headers.Populate(record);
    std::vector<int> columns;
    for (MovementHeader& h : data.movements) {
        record.Clear();
        HeaderToRecord(h, record, false, &columns);
        if (!headers.AddRecord(record, WriteUser))
            return false;
    }
    Table items;
    PrepareItemsTable(items);
    Record itemRecord;
    items.Populate(itemRecord);
    std::vector<int> itemColumns;
    for (MovementHeader& h : data.movements) {
        for (MovementItem& item : h.items) {
            itemRecord.Clear();
            ItemToRecord(item, itemRecord, false, &itemColumns);
            if (!items.AddRecord(itemRecord, WriteUser))
                return false;
        }
    }
    // One set: a failure or a crash leaves the old pair or the new one,
    // never headers whose items are of another save.
    const String headersPath = FilePath(data, kHeadersFile);
    SaveFiles files(headersPath.GetText(), kPairPrefix);
    VectorMapTab headersLayer(TypeTableTab), itemsLayer(TypeTableTab);
    headersLayer.Source.SetText(headersPath.GetText());
    itemsLayer.Source.SetText(FilePath(data, kItemsFile).GetText());
    if (!headersLayer.SaveInto(headers, files) || !itemsLayer.SaveInto(items, files) || !files.Commit())
        return false;
    data.changes = 0;
    return true;
}

bool FillBaseData(StockData& data, int kind, Table& table)
{
    Record record;
    table.Populate(record);
    auto cellInt = [&record](int column) {
        if (column >= record.GetCount())
            return 0;
        const Property& cell = record.values[column];
        if (cell.GetKind() == ValueKind::Text)
            return TextToInt(cell.GetText() ? cell.GetText() : "");
        const int v = cell.GetInt();
        return v == NoIntValue ? 0 : v;
    };
    auto cellText = [&record](int column, String& out) {
        const char* t = column < record.GetCount() ? record.values[column].GetText() : nullptr;
        out.Set(t ? t : "");
    };
    if (kind == kPartners) {
        Array<Partner> list;
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (!table.GetRecord(i, record, false, nullptr))
                continue;
            Partner p;
            p.id = cellInt(0);
            String* texts[] = {&p.name, &p.country, &p.zip, &p.city, &p.street, &p.taxNumber,
                &p.postalCountry, &p.postalZip, &p.postalCity, &p.postalStreet};
            for (int k = 0; k < 10; ++k)
                cellText(k + 1, *texts[k]);
            p.active = cellInt(11) == 1;
            if (!list.Add(std::move(p)))
                return false;
        }
        data.partners = std::move(list);
        return true;
    }
    Array<CodeItem>* target = CodeList(data, kind);
    if (!target)
        return false;
    Array<CodeItem> list;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (!table.GetRecord(i, record, false, nullptr))
            continue;
        CodeItem c;
        c.id = cellInt(0);
        cellText(1, c.name);
        if (kind == kSpecies || kind == kJobSheets)
            c.auxInt = cellInt(2);
        if (kind == kProducts || kind == kJobSheets)
            cellText(4, c.auxText);
        if (kind == kProducts && c.id != 0) {
            c.name.Append(" (");
            c.name.Append(c.auxText.GetText());
            c.name.Append(")");
        }
        if (!list.Add(std::move(c)))
            return false;
    }
    *target = std::move(list);
    return true;
}

bool LoadBaseDataFiles(StockData& data)
{
    if (data.folder.IsEmpty())
        return false;
    for (int kind : {kSpecies, kProducts, kStores, kPartners, kJobSheets}) {
        VectorMapTab layer(TypeTableTab);
        const String path = FilePath(data, BaseDataFile(kind));
        if (!OpenTable(layer, path)) {
            LogMessage(LogError, "Base data loading error!", PeerText(path.GetText()).GetText());
            return false;
        }
        if (!FillBaseData(data, kind, layer.table))
            return false;
    }
    return true;
}

} // namespace Stock
