// Writes a shapefile again through the program's own writers, for the
// forestry fixture project: a ".map" target as MAP/TAB files, a ".txt"
// target as tab-separated text.
//   forest-layers SOURCE.shp TARGET.map|TARGET.txt
// (Named .cc so that the unit test program does not take it in.)
#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: forest-layers SOURCE.shp TARGET.map|TARGET.txt\n");
        return 2;
    }
    VectorShpDbf source;
    source.Source.SetText(argv[1]);
    if (!source.Load(nullptr)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string target = argv[2];
    std::unique_ptr<LayerVector> out;
    if (target.size() > 4 && target.compare(target.size() - 4, 4, ".txt") == 0)
        out = std::make_unique<VectorText>(TypeTableTxt);
    else
        out = std::make_unique<VectorMapTab>();
    out->Source.SetText(target.c_str());
    out->CodePage.SetInt(1209);
    out->geomType = source.geomType;
    for (int i = 0; i < source.table.GetFieldCount(); ++i) {
        const Field* f = source.table.fields[i];
        out->table.AddField(f->Name.GetText(), f->Type, f->Width, f->Decimals, WriteLoad, nullptr, false);
    }
    Record in, row;
    source.table.Populate(in);
    out->table.Populate(row);
    for (int i = 0; i < source.table.GetRecordCount(); ++i) {
        if (!source.table.GetRecord(i, in, true, nullptr))
            continue;
        row.Clear();
        row.geometry.CopyFrom(in.geometry);
        for (int k = 0; k < in.GetCount() && k < row.GetCount(); ++k)
            row.values[k].SetText(in.values[k].GetText());
        if (!out->table.AddRecord(row, WriteUser)) {
            std::fprintf(stderr, "cannot add row %d\n", i);
            return 1;
        }
    }
    if (!out->Save()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
