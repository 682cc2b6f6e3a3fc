// The owners of a forest parcel's land parcel and their payment out of the
// unpaid fact records.
#include "forestry/Owners.h"

#include "features/Record.h"
#include "features/Table.h"
#include "forestry/Forestry.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "ui/controls/Input.h"
#include "ui/widgets/SectionWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Field positions read from the layers.
constexpr int kOwnerName = 1, kOwnerSecond = 2, kOwnerThird = 3, kOwnerKey1 = 5, kOwnerKey2 = 6, kOwnerNum = 7,
              kOwnerDen = 8;
constexpr int kLandKey = 1, kLandArea = 4, kLandValue = 5;
constexpr int kParcelKey1 = 2;

// Fields of the payment table.
enum PaymentField { PayDate, PayParcel, PayEstate, PayOwner, PayNumerator, PayDenominator, PayAmount };

// An unpaid row has no date and shows none (the fact file's 0 would read as
// a day long past).
bool Unpaid(const Record& row)
{
    const double when = row.GetReal(PayDate);
    return when == 0 || when == NoRealValue;
}

std::string_view OwnersText(const Record& r, int index)
{
    const char* t = r.GetText(index);
    return t ? std::string_view(t) : std::string_view();
}

// The land parcel key of the selected forest parcel: field 2, a blank, the
// field "HRSZ"; false without a parcel or without that field.
bool OwnersParcelKey(Forestry& f, std::string& key)
{
    Record parcel;
    if (!f.GetSelectedParcel(parcel) || !EditLayers().parcelLayer)
        return false;
    const int hrsz = EditLayers().parcelLayer->table.FindField("HRSZ");
    if (hrsz < 0)
        return false;
    key.assign(OwnersText(parcel, kParcelKey1));
    key.push_back(' ');
    key.append(OwnersText(parcel, hrsz));
    return true;
}

LayerVector* OwnersLayer(Map* map, const char* name)
{
    return map ? dynamic_cast<LayerVector*>(map->FindLayer(name)) : nullptr;
}

} // namespace

void CollectOwners(Table& ownerTable, const char* key, std::vector<ForestryTextItem>& out)
{
    out.clear();
    const std::string_view wantedKey(key ? key : "");
    Record r;
    if (!ownerTable.Populate(r))
        return;
    // Only the cells compared and kept are decoded.
    const int count = r.GetCount();
    std::vector<uint8_t> wanted(size_t(count) + 1, 0);
    for (int f : {kOwnerName, kOwnerSecond, kOwnerThird, kOwnerKey1, kOwnerKey2, kOwnerNum, kOwnerDen})
        if (f < count)
            wanted[size_t(f)] = 1;
    ownerTable.MarkOwnCells(wanted.data(), count);
    const int rows = ownerTable.GetRecordCount();
    for (int i = 0; i < rows; ++i) {
        if (!ownerTable.GetCells(i, r, wanted.data()))
            continue;
        const std::string_view a = OwnersText(r, kOwnerKey1);
        const std::string_view b = OwnersText(r, kOwnerKey2);
        if (wantedKey.size() != a.size() + 1 + b.size() || wantedKey.compare(0, a.size(), a) != 0
            || wantedKey[a.size()] != ' ' || wantedKey.compare(a.size() + 1, b.size(), b) != 0)
            continue;
        ForestryTextItem owner;
        owner.name.Set(std::string(OwnersText(r, kOwnerName)).c_str());
        owner.second.Set(std::string(OwnersText(r, kOwnerSecond)).c_str());
        owner.third.Set(std::string(OwnersText(r, kOwnerThird)).c_str());
        owner.numerator = r.GetInt(kOwnerNum);
        owner.denominator = r.GetInt(kOwnerDen);
        out.push_back(std::move(owner));
    }
}

bool OwnerShareAmount(int numerator, int denominator, double landValue, double balance, double& amount)
{
    if (denominator == 0 || landValue == 0)
        return false;
    // Left to right as the share of the land value's part of the balance.
    const double v = double(numerator) / double(denominator) * landValue * balance / landValue;
    if (!std::isfinite(v))
        return false;
    amount = v;
    return true;
}

void OwnerShareAmounts(const std::vector<ForestryTextItem>& owners, double landValue, double balance,
    int decimals, std::vector<double>& amounts, std::vector<bool>& has)
{
    const size_t n = owners.size();
    amounts.assign(n, 0);
    has.assign(n, false);
    const double unit = std::pow(10.0, decimals);
    long double whole = 0; // the sum of the shares that have an amount
    for (size_t i = 0; i < n; ++i) {
        double v = 0;
        if (OwnerShareAmount(owners[i].numerator, owners[i].denominator, landValue, balance, v)) {
            has[i] = true;
            amounts[i] = v;
            whole += (long double)owners[i].numerator / owners[i].denominator;
        }
    }
    const double total = std::round(balance * unit);
    if (std::fabs(double(whole) - 1.0) > 1e-9 || !std::isfinite(total) || std::fabs(total) > 9e15) {
        for (size_t i = 0; i < n; ++i)
            if (has[i])
                amounts[i] = std::round(amounts[i] * unit) / unit;
        return;
    }
    // Largest remainder: every share gets its whole cents, the cents left
    // over go to the largest fractions (the earlier owner on a tie).
    std::vector<double> cents(n, 0);
    std::vector<size_t> order;
    double given = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!has[i])
            continue;
        const double exact = amounts[i] * unit;
        cents[i] = std::floor(exact + 1e-9);
        given += cents[i];
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return amounts[a] * unit - cents[a] > amounts[b] * unit - cents[b];
    });
    double left = total - given;
    for (size_t k = 0; left > 0.5 && !order.empty(); k = (k + 1) % order.size()) {
        cents[order[k]] += 1;
        left -= 1;
    }
    for (size_t i = 0; i < n; ++i)
        if (has[i])
            amounts[i] = cents[i] / unit;
}

bool Forestry::FindLandParcel(Record& out)
{
    CallTrace trace("Forestry::FindLandParcel");
    std::string key;
    if (!OwnersParcelKey(*this, key))
        return false;
    LayerVector* land = OwnersLayer(mainMap, "Foldreszlet.map");
    if (!land)
        return false;
    Table& table = land->table;
    table.Populate(out);
    const int rows = table.GetRecordCount();
    for (int i = 0; i < rows; ++i)
        if (table.GetRecord(i, out, false, nullptr) && OwnersText(out, kLandKey) == key)
            return true;
    return false;
}

bool Forestry::LoadOwners()
{
    CallTrace trace("Forestry::LoadOwners");
    owners.clear();
    std::string key;
    if (!OwnersParcelKey(*this, key))
        return false;
    LayerVector* layer = OwnersLayer(mainMap, "Tulajdonosok.txt");
    if (!layer)
        return false;
    CollectOwners(layer->table, key.c_str(), owners);
    return true;
}

Panel* Forestry::BuildOwnerListPanel()
{
    auto* panel = new Panel;
    panel->SetIdentity(0, "OwnerListPanel", 100);
    panel->vertical = 1;
    for (const ForestryTextItem& owner : owners) {
        auto* row = new Content;
        std::string name = std::string(owner.name.GetText() ? owner.name.GetText() : "") + " - "
            + std::to_string(owner.numerator) + "/" + std::to_string(owner.denominator);
        panel->Add(row, 0, name.c_str(), 1);
        row->detailText.Set(owner.third.GetText());
        // Names from the layer are shown as they stand.
        row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    }
    return panel;
}

bool Forestry::OpenOwnerList(Panel* host, const char* parcelId)
{
    CallTrace trace("Forestry::OpenOwnerList");
    if (!host)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "OwnerListMainPanel", 100);
    panel->vertical = 1;
    auto* header = new CloseButton;
    panel->AddButton(header, 27, "Owners", 1, parcelId ? parcelId : "", 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateText);
    Record land;
    if (!FindLandParcel(land) || land.GetCount() < 6) {
        delete panel;
        return false;
    }
    auto* row = new Content;
    const char* key = land.GetText(kLandKey);
    panel->Add(row, 0, key ? key : "", 1);
    char value[64];
    std::snprintf(value, sizeof value, "%.*f", 2, land.GetReal(kLandValue));
    row->detailText.Set((std::to_string(land.GetInt(kLandArea)) + " m2 - " + value + " AK").c_str());
    row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    panel->AddInput(new Input, 0, 1, &OwnersHeader, true, false);
    if (LoadOwners())
        panel->AddPanel(BuildOwnerListPanel(), 0, "Owners", 100, true, false, false);
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::DefinePaymentTable()
{
    static const struct {
        const char* name;
        int type;
        int width;
        int decimals;
    } fields[] = {{"PaymentDate", ValueTime, 20, 0}, {"ForestParcel", ValueString, 64, 0},
        {"RealEstate", ValueString, 64, 0}, {"Owner", ValueString, 64, 0}, {"Numerator", ValueInt, 8, 0},
        {"Denominator", ValueInt, 8, 0}, {"Amount", ValueReal, 8, 2}};
    if (paymentTable.GetFieldCount() > 0)
        return true;
    for (const auto& field : fields)
        if (!paymentTable.AddField(Translation::Lookup(field.name), field.type, field.width, field.decimals,
                WriteLoad, nullptr, false))
            return false;
    return true;
}

bool Forestry::FactPaymentButton::Click(int, int)
{
    CallTrace trace("Forestry::FactPaymentButton::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    f.LoadOwners();
    double income = 0, outgo = 0;
    f.SumFactRecs(income, outgo, true);
    const double balance = income - outgo;
    if (balance < 0) {
        LogMessage(LogWarning, "Outgo is greather then not paid income!", nullptr);
        return false;
    }
    Record land;
    if (!f.FindLandParcel(land))
        return false;
    const double landValue = land.GetReal(kLandValue);
    if (landValue == 0 || !std::isfinite(landValue))
        return false;
    const char* key = land.GetText(kLandKey);
    // The rows go with the table: an earlier payment panel goes first.
    if (f.paymentPanel) {
        Screen* old = f.paymentPanel;
        f.paymentPanel = nullptr;
        old->Detach();
        old->Destroy(false, false);
    }
    Table& table = f.paymentTable;
    table.FreeRecords();
    Record row;
    table.Populate(row);
    std::vector<double> amounts;
    std::vector<bool> hasAmount;
    OwnerShareAmounts(f.owners, landValue, balance, 2, amounts, hasAmount);
    for (size_t i = 0; i < f.owners.size(); ++i) {
        const ForestryTextItem& owner = f.owners[i];
        SetCellNull(row.values[PayDate]);
        row.values[PayParcel].SetText(f.factParcel.GetText());
        row.values[PayEstate].SetText(key ? key : "");
        row.values[PayOwner].SetText(owner.name.GetText());
        row.values[PayNumerator].SetInt(owner.numerator);
        row.values[PayDenominator].SetInt(owner.denominator);
        if (hasAmount[i])
            row.values[PayAmount].SetReal(amounts[i]);
        else
            SetCellNull(row.values[PayAmount]);
        table.AddRecord(row, WriteUser);
    }
    Panel* host = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    if (!host)
        return false;
    auto* panel = new Screen(forestry);
    panel->SetIdentity(0, "PaymentTablePanel", 100);
    panel->vertical = 1;
    auto* header = new CloseButton;
    panel->AddButton(header, 27, "Payment", 1, f.factParcel.GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateText);
    auto* view = new TableView;
    panel->Add(view, 0, "PaymentTableView", 100);
    view->SetTable(&table);
    auto* pay = new SetPaymentDateButton(forestry);
    panel->AddButton(pay, 9, "Pay", 1, "Pay to owners", 0, nullptr, 0, 1);
    f.paymentPanel = panel;
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        f.paymentPanel = nullptr;
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::SetPaymentDateButton::Click(int, int)
{
    CallTrace trace("Forestry::SetPaymentDateButton::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    const double now = GetNowTime();
    Table& table = f.paymentTable;
    Record row;
    table.Populate(row);
    std::vector<int> stamped;
    const int rows = table.GetRecordCount();
    for (int i = 0; i < rows; ++i) {
        if (!table.GetRecord(i, row, false, nullptr) || !Unpaid(row))
            continue;
        row.values[PayDate].SetReal(now);
        if (table.UpdateRecord(i, row, WriteUser, true))
            stamped.push_back(i);
    }
    if (stamped.empty())
        return false;
    std::vector<size_t> paid;
    for (size_t i = 0; i < f.factRecs.size(); ++i)
        if (f.factRecs[i].paymentDate == 0) {
            f.factRecs[i].paymentDate = now;
            paid.push_back(i);
        }
    f.FactRecsChanged();
    if (!f.SaveFactRecTable()) {
        // Nothing counts as paid that the file does not say was.
        for (size_t i : paid)
            f.factRecs[i].paymentDate = 0;
        f.FactRecsChanged();
        for (int i : stamped)
            if (table.GetRecord(i, row, false, nullptr)) {
                SetCellNull(row.values[PayDate]);
                table.UpdateRecord(i, row, WriteUser, true);
            }
        return false;
    }
    String when;
    when.SetDateTime(now, 3, DateOrder(), DateSeparator());
    LogMessage(LogInformation, "Owners are paid!", when.GetText());
    GetCore().ScheduleRedraw();
    return true;
}
