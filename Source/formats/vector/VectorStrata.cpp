#include "formats/vector/VectorStrata.h"
#include "formats/vector/VectorSave.h"

#include "foundation/Fail.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "layers/StrataFile.h"

namespace {

struct TypePair {
    int field;
    int strata;
};

constexpr TypePair TypeMap[] = {
    {ValueBool, 1},
    {ValueInt, 2},
    {ValueDate, 3},
    {ValueReal, 4},
    {ValueTime, 5},
    {ValueString, 6},
    {ValueDocument, 7},
};

// Times are day counts whose fraction is the time of day; stored with no
// decimals they would lose it.
constexpr int TimeDecimals = 8;

Layer* MakeStrata(LayerGroup*)
{
    return new VectorStrata;
}

} // namespace

int StrataTypeOfField(int fieldType)
{
    for (const TypePair& p : TypeMap)
        if (p.field == fieldType)
            return p.strata;
    return 2;
}

int FieldTypeOfStrata(int strataType)
{
    for (const TypePair& p : TypeMap)
        if (p.strata == strataType)
            return p.field;
    switch (StrataStorageOf(strataType)) {
    case StrataStorage::Integer:
        return ValueInt;
    case StrataStorage::Real:
        return ValueReal;
    default:
        return ValueString;
    }
}

VectorStrata::VectorStrata()
{
    type = TypeVectorStrata;
}

bool VectorStrata::Open()
{
    return false;
}

bool VectorStrata::Load(const double*)
{
    const char* path = Source.GetText();
    StrataFile file;
    if (!file.Open(path, nullptr))
        return Fail(FileError::CannotOpen, path);
    LoadFrame frame(*this);
    if (!file.ReadFields())
        return Fail(FileError::Damaged, path);
    for (const StrataField& f : file.fields) {
        const int fieldType = FieldTypeOfStrata(f.type);
        if (!table.AddField(f.name.GetText(), fieldType, f.width, fieldType == ValueReal ? f.decimals : 0, 0, nullptr,
                false))
            return Fail(FileError::CannotLoad, path);
    }
    // Keep every decimal the file holds.
    const int decimals = file.GetCoordinateDecimals() <= 13 ? file.GetCoordinateDecimals() : 13;
    if (table.precision < decimals)
        table.precision = decimals;
    geomType = 0;
    Record record;
    if (!table.Populate(record))
        return Fail(FileError::NoMemory, path);
    const uint32_t count = file.GetRecordCount();
    if (count > 0 && !file.BeginQuery(nullptr))
        return Fail(FileError::Damaged, path);
    uint32_t loaded = 0;
    while (loaded < count && file.NextRecord()) {
        record.Clear();
        record.geometry.CopyFrom(file.geometry);
        for (int k = 0; k < record.GetCount() && size_t(k) < file.fields.size(); ++k) {
            const StrataField& f = file.fields[size_t(k)];
            switch (StrataStorageOf(f.type)) {
            case StrataStorage::Integer:
                record.values[k].SetInt(TruncateToInt(double(f.currentInt)));
                break;
            case StrataStorage::Real:
                record.values[k].SetReal(f.currentReal);
                break;
            case StrataStorage::Text:
                record.values[k].SetText(f.currentText.GetText());
                break;
            }
        }
        record.sourceKey = loaded;
        if (geomType == 0)
            geomType = record.geometry.type;
        if (!table.AddRecord(record, WriteLoad))
            return Fail(FileError::NoMemory, path);
        ++loaded;
    }
    if (loaded < count)
        return Fail(FileError::Damaged, path);
    frame.Finish();
    return true;
}

bool VectorStrata::Save(Table* other)
{
    Table& source = other ? *other : table;
    const char* path = Source.GetText();
    StrataFile file;
    if (!file.Create(path))
        return Fail(FileError::CannotOpenForSaving, path);
    for (int f = 0; f < source.GetFieldCount(); ++f) {
        const Field& field = *source.fields[f];
        const int strataType = StrataTypeOfField(field.Type);
        const int decimals = strataType == 5 ? TimeDecimals : strataType == 4 ? field.Decimals : 0;
        const int width = field.Width < 0 ? 0 : field.Width > 65535 ? 65535 : field.Width;
        if (!file.AddField(field.Name.GetText(), strataType, uint8_t(decimals), uint16_t(width)))
            return Fail(FileError::CannotWrite, path);
    }
    Record record;
    if (!source.Populate(record))
        return Fail(FileError::NoMemory, path);
    for (int i = 0; i < source.GetRecordCount(); ++i) {
        if (!source.GetRecord(i, record, false, nullptr))
            continue;
        file.geometry.CopyFrom(record.geometry);
        for (int k = 0; k < record.GetCount() && size_t(k) < file.fields.size(); ++k) {
            StrataField& f = file.fields[size_t(k)];
            switch (StrataStorageOf(f.type)) {
            case StrataStorage::Integer:
                f.currentInt = record.values[k].GetInt();
                break;
            case StrataStorage::Real:
                f.currentReal = record.values[k].GetReal();
                break;
            case StrataStorage::Text: {
                const char* text = record.values[k].GetText();
                f.currentText.Set(text ? text : "");
                break;
            }
            }
        }
        if (!file.AddRecord())
            return Fail(FileError::CannotWrite, path);
    }
    if (!file.Close())
        return Fail(FileError::CannotWrite, path);
    if (!other)
        for (int i = 0; i < table.GetRecordCount(); ++i)
            table.slots[i].flags &= ~(RecordNew | RecordChanged);
    return true;
}

void VectorStrata::Register()
{
    RegisterLayerClass("VectorStrata", MakeStrata, TypeVectorStrata);
}
