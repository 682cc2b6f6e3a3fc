#include "selftests/UnitTest.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/Array.h"
#include "gfx/symbols/Palette.h"

#include <cstdint>
#include <memory>

namespace UnitTest {

bool PaletteTest()
{
    Array<uint32_t> colours;
    if (!colours.Reserve(6) || !colours.SetCount(6) || !Palette::GetColors(102, 6, colours.GetData(), false))
        return false;
    const uint32_t spectrum[] = {0xFFFF00FF, 0xFF0000FF, 0xFF00FFFF, 0xFF00FF00, 0xFFFFFF00, 0xFFFF0000};
    for (int i = 0; i < 6; ++i)
        if (colours[i] != spectrum[i])
            return false;
    if (!colours.Reserve(256) || !colours.SetCount(256) || !Palette::GetColors(400, 256, colours.GetData(), false))
        return false;
    return colours[64] == 0xFF9FDF9F && colours[192] == 0xFFDF9E9E;
}

bool TableTest()
{
    auto table = std::make_unique<Table>();
    if (!table->AddField("ID", ValueInt, 10, 0, 0, nullptr, false)
        || !table->AddField("Value", ValueReal, 10, 2, 0, nullptr, false)
        || !table->AddField("Name", ValueString, 10, 0, 0, nullptr, false))
        return false;
    Record record;
    if (!table->Populate(record))
        return false;
    const int id = table->FindField("ID"), value = table->FindField("Value"), name = table->FindField("Name");
    if (id < 0 || value < 0 || name < 0)
        return false;
    for (int i = 0; i < 10; ++i) {
        record.geometry.Init(GeometryPoint);
        if (!record.geometry.AddPoint({1000.0 + 10 * i, 2000.0 + 20 * i, 0}))
            return false;
        record.values[id].SetInt(i);
        record.values[value].SetReal(i * 1.23);
        String text("Name");
        text.AppendInt(i);
        record.values[name].SetText(text.GetText());
        if (!table->AddRecord(record, 0))
            return false;
    }
    Record back;
    if (table->GetRecordCount() <= 4 || !table->Populate(back) || !table->GetRecord(4, back, false, nullptr))
        return false;
    const Geometry& g = back.geometry;
    if (g.type != GeometryPoint || g.parts.GetCount() != 1 || g.parts[0].GetCount() != 1)
        return false;
    const Point& p = g.parts[0][0];
    if (p.x != 1040 || p.y != 2080)
        return false;
    const char* text = back.GetText(name);
    return back.GetInt(id) == 4 && back.GetReal(value) == 4.92 && text && String(text) == "Name4";
}

} // namespace UnitTest
