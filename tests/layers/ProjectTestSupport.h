#pragma once
// Recording stand-ins for the format and raster classes that later
// libraries provide, and a fixture that registers them.

#include "LayerTestSupport.h"
#include "../support/RecordingCore.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerFactory.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

// A vector layer over a small text data file: the first line names the
// fields ("A,B,C"), the second gives the record count. Counts its calls and
// fails on demand.
class FakeVector : public LayerVector {
public:
    FakeVector() { type = TypeVectorMap; }

    bool Load(const double*) override
    {
        ++loads;
        if (failLoad)
            return false;
        File file;
        const char* source = Source.GetText();
        if (!file.Open(source ? source : "", File::kRead | File::kText, 1209))
            return false;
        String names;
        String count;
        file.ReadLine(names);
        file.ReadLine(count);
        std::string all = names.GetText() ? names.GetText() : "";
        size_t start = 0;
        while (start <= all.size() && !all.empty()) {
            size_t comma = all.find(',', start);
            std::string name = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            table.AddField(name.c_str(), ValueString, 12, 0, WriteLoad, nullptr, false);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        int n = std::atoi(count.GetText() ? count.GetText() : "0");
        Record record;
        table.Populate(record);
        for (int r = 0; r < n; ++r) {
            for (int f = 0; f < table.GetFieldCount(); ++f) {
                std::string value = std::string(table.fields[f]->Name.GetText()) + std::to_string(r % 1000);
                record.SetText(f, value.c_str());
            }
            if (!table.AddRecord(record, WriteLoad))
                return false;
        }
        return true;
    }

    // Writes the field names to Source, as a format class writes its file.
    bool Save(Table*) override
    {
        ++saves;
        if (failSave)
            return false;
        File file;
        const char* source = Source.GetText();
        if (!file.Open(source ? source : "", File::kWrite, 1209))
            return false;
        std::string names;
        for (int f = 0; f < table.GetFieldCount(); ++f)
            names += (f ? "," : "") + std::string(table.fields[f]->Name.GetText());
        file.WriteLine(names.c_str());
        file.WriteLine("0");
        return file.Close();
    }

    int loads = 0;
    int saves = 0;
    static inline bool failLoad = false;
    static inline bool failSave = false;
};

// A raster layer that reads its block: the common keys up to its "End".
class FakeRaster : public Layer {
public:
    FakeRaster()
    {
        type = TypeRasterTif;
        Locked.next = &Source;
        Source.DefineText(ValueFilePath, "", "Source", "Source", "", nullptr);
    }
    Property Source;
};

inline Layer* MakeFakeVector(LayerGroup*)
{
    return new FakeVector();
}

inline Layer* MakeFakeRaster(LayerGroup*)
{
    return new FakeRaster();
}

// Counts log entries with a title from the moment it was made.
class LogWatch {
public:
    LogWatch()
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        m_start = GetLogEntries().GetCount();
    }
    int Count(const char* title) const
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        int n = 0;
        for (int k = m_start; k < entries.GetCount(); ++k)
            n += entries[k]->title == title ? 1 : 0;
        return n;
    }

private:
    int m_start = 0;
};

// A fresh folder, the fake classes registered under the format keywords,
// a recording application and an empty project state.
class ProjectTest : public LayerFolderTest {
protected:
    void SetUp() override
    {
        LayerFolderTest::SetUp();
        RegisterLayerClass("VectorMap", MakeFakeVector, TypeVectorMap);
        RegisterLayerClass("VectorGeoJson", MakeFakeVector, TypeVectorGeoJson);
        RegisterLayerClass("TableTab", MakeFakeVector, TypeTableTab);
        RegisterLayerClass("RasterTif", MakeFakeRaster, TypeRasterTif);
        ClearEditLayers();
        CurrentProjectPath().Set("");
        FakeVector::failLoad = false;
        FakeVector::failSave = false;
    }
    void TearDown() override
    {
        ClearEditLayers();
        CurrentProjectPath().Set("");
        for (const char* keyword : {"VectorMap", "VectorGeoJson", "TableTab", "RasterTif"})
            UnregisterLayerClass(keyword);
        LayerFolderTest::TearDown();
    }

    RecordingCore core;
};
