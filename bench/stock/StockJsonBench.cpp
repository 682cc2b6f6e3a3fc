// The upload body of one closed movement of 1000 items: ours builds it as the
// upload does; RapidJSON's writer writes the same members from the same
// record. Both answer a hash of the body as RapidJSON writes it back after
// parsing it, so equal members give equal answers.
#include "Answer.h"
#include "settings/SettingsData.h"
#include "stock/StockServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#ifdef RAVOLIN_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

constexpr int kItems = 1000;

Stock::StockData& Movement()
{
    static Stock::StockData data = [] {
        SettingsData::StoreText(SettingsData::Get().stockCamera.StockUser, "anna");
        SettingsData::StoreText(SettingsData::Get().stockCamera.StockPassword, "5F4DCC3B5AA765D6");
        Stock::StockData d;
        Stock::MovementHeader h;
        h.State = 1;
        h.PARTNER_NEV.Set("Fa \"Kft\"\\ Győr");
        h.RENDSZAM.Set("ABC-123");
        for (int i = 0; i < kItems; ++i) {
            Stock::MovementItem item;
            item.KESZLETMOZGAS_FEJ_GUID = h.GUID;
            item.FAFAJTA_ID = i % 17;
            item.FATERMEKFAJTA_ID = i % 5 + 1;
            item.MENNYISEG = 0.25 * i + 1.68;
            h.items.Add(item);
        }
        d.movements.Add(h);
        return d;
    }();
    return data;
}

#ifdef RAVOLIN_HAVE_RAPIDJSON
double Canonical(const char* text)
{
    rapidjson::Document doc;
    doc.Parse(text);
    if (doc.HasParseError())
        return -1;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return HashBytes(buffer.GetString(), buffer.GetSize());
}
#endif

void Body_ours(benchmark::State& state)
{
    Stock::StockData& data = Movement();
    String out;
    for (auto _ : state) {
        if (!Stock::Movements2Json(data, out, 0))
            state.SkipWithError("no body");
        benchmark::DoNotOptimize(out.GetData());
    }
#ifdef RAVOLIN_HAVE_RAPIDJSON
    SetAnswer(state, Canonical(out.GetText()));
#else
    SetAnswer(state, out.GetLength());
#endif
}
BENCHMARK(Body_ours)->Name("StockBody/ours")->Unit(benchmark::kMicrosecond);

#ifdef RAVOLIN_HAVE_RAPIDJSON
void Body_ref(benchmark::State& state)
{
    Stock::StockData& data = Movement();
    const Stock::MovementHeader& h = data.movements[0];
    // The date members as the body carries them, ready-made.
    String members;
    h.ToJson(members);
    std::string datum, ido;
    {
        const std::string m = members.GetText();
        const size_t d = m.find("\"DATUM\": \"") + 10, t = m.find("\"IDO\": \"") + 8;
        datum = m.substr(d, m.find('"', d) - d);
        ido = m.substr(t, m.find('"', t) - t);
        // The date's "/" arrives escaped.
        std::string plain;
        for (char c : datum)
            if (c != '\\')
                plain += c;
        datum = plain;
    }
    rapidjson::StringBuffer buffer;
    char number[40];
    for (auto _ : state) {
        buffer.Clear();
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        auto text = [&w](const char* key, const char* value) {
            w.Key(key);
            w.String(value);
        };
        auto integer = [&](const char* key, int value) {
            std::snprintf(number, sizeof number, "%d", value);
            text(key, number);
        };
        w.StartObject();
        text("username", "anna");
        text("password", "5F4DCC3B5AA765D6");
        w.Key("stockMovement");
        w.StartObject();
        text("GUID", h.GUID.GetText());
        text("HIVATKOZOTT_GUID", h.HIVATKOZOTT_GUID.GetText());
        integer("KESZLETMOZGAS_KOD", h.KESZLETMOZGAS_KOD);
        integer("KESZLETEZESI_HELY_KOD", h.KESZLETEZESI_HELY_KOD);
        text("KESZLETEZESI_HELY_NEV", h.KESZLETEZESI_HELY_NEV.GetText());
        integer("EV", h.EV);
        text("MUVELETI_LAP_AZONOSITO", h.MUVELETI_LAP_AZONOSITO.GetText());
        integer("CEL_KESZLETEZESI_HELY_KOD", h.CEL_KESZLETEZESI_HELY_KOD);
        text("CEL_KESZLETEZESI_HELY_NEV", h.CEL_KESZLETEZESI_HELY_NEV.GetText());
        integer("PARTNER_ID", h.PARTNER_ID);
        text("PARTNER_NEV", h.PARTNER_NEV.GetText());
        text("PARTNER_ORSZAG", h.PARTNER_ORSZAG.GetText());
        text("PARTNER_IRSZ", h.PARTNER_IRSZ.GetText());
        text("PARTNER_TELEPULES", h.PARTNER_TELEPULES.GetText());
        text("PARTNER_UTCA", h.PARTNER_UTCA.GetText());
        text("RENDSZAM", h.RENDSZAM.GetText());
        text("SZALLITOLEVEL_AZONOSITO", h.SZALLITOLEVEL_AZONOSITO.GetText());
        text("EKAER_SZAM", h.EKAER_SZAM.GetText());
        text("DATUM", datum.c_str());
        text("IDO", ido.c_str());
        w.EndObject();
        w.Key("stockMovementItems");
        w.StartArray();
        for (const Stock::MovementItem& item : h.items) {
            w.StartObject();
            text("GUID", item.GUID.GetText());
            text("KESZLETMOZGAS_FEJ_GUID", item.KESZLETMOZGAS_FEJ_GUID.GetText());
            text("HIVATKOZOTT_GUID", item.HIVATKOZOTT_GUID.GetText());
            integer("FAFAJTA_ID", item.FAFAJTA_ID);
            integer("FATERMEKFAJTA_ID", item.FATERMEKFAJTA_ID);
            std::snprintf(number, sizeof number, "%.12g", item.MENNYISEG);
            text("MENNYISEG", number);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    SetAnswer(state, Canonical(buffer.GetString()));
}
BENCHMARK(Body_ref)->Name("StockBody/ref")->Unit(benchmark::kMicrosecond);
#endif

} // namespace
