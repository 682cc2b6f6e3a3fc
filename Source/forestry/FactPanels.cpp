// The fact records of a parcel: the file, the list with its income/outgo
// row and the record panel.
#include "forestry/Forestry.h"

#include "forestry/ForestryPanelKit.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Input.h"
#include "ui/widgets/SectionWidgets.h"

#include <cstdio>

namespace {

constexpr int kFactSave = 74;

} // namespace

std::string Forestry::FactRecPath(const char* parcelId) const
{
    return std::string(DataRoot().GetText()) + "ForestryData/FactRecording/" + (parcelId ? parcelId : "");
}

bool Forestry::LoadFactRecTable()
{
    CallTrace trace("Forestry::LoadFactRecTable");
    factRecs.clear();
    FactRecsChanged();
    if (factParcel.IsEmpty())
        return false;
    const std::string path = FactRecPath(factParcel.GetText());
    const bool read = ReadFactRecFile(path.c_str(), factParcel.GetText(), factRecs);
    if (!read) {
        // A file that is there but did not read whole is never saved over.
        factRecs.clear();
        KeepUnreadForestryFile(path.c_str());
    }
    FactRecsChanged();
    return read;
}

bool Forestry::SaveFactRecTable()
{
    CallTrace trace("Forestry::SaveFactRecTable");
    const std::string folder = std::string(DataRoot().GetText()) + "ForestryData/FactRecording/";
    const bool saved = !factParcel.IsEmpty() && (FileExists(folder.c_str()) == 2 || CreateFolders(folder.c_str()) >= 0)
        && WriteFactRecFile(FactRecPath(factParcel.GetText()).c_str(), factRecs);
    if (!saved)
        LogMessage(LogError, "Save failed!", nullptr);
    return saved;
}

bool Forestry::SumFactRecs(double& income, double& outgo, bool unpaidOnly) const
{
    ::SumFactRecs(factRecs, unpaidOnly, income, outgo);
    return true;
}

void Forestry::FactTotals(double& income, double& outgo)
{
    const uint64_t codes = ForestryCodeList::Version();
    if (factTotals.recs != factRecsVersion || factTotals.codes != codes) {
        ::SumFactRecs(factRecs, false, factTotals.income, factTotals.outgo);
        factTotals.recs = factRecsVersion;
        factTotals.codes = codes;
    }
    income = factTotals.income;
    outgo = factTotals.outgo;
}

// ---- the list

bool Forestry::OpenFactRecList(Panel* host, const char* parcelId)
{
    CallTrace trace("Forestry::OpenFactRecList");
    if (!host)
        return false;
    if (!baseDataLoaded)
        baseDataLoaded = LoadBaseData();
    if (factListMain)
        factListMain->Detach();
    factListMain = nullptr;
    factRecListPanel = nullptr;
    currentFactRecIndex = -1;
    factParcel.Set(parcelId ? parcelId : "");
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "SelectFactRecPanel", 100);
    panel->vertical = 1;
    LoadFactRecTable();
    forestry_kit::AddListHeader(panel, "Fact recording", factParcel.GetText());
    factListMain = panel;
    if (!RefreshFactRecList()) {
        factListMain = nullptr;
        delete panel;
        return false;
    }
    auto* payment = new FactPaymentButton(this);
    panel->AddButton(payment, 45, "Payment", 1, "Owner payment", 0, nullptr, 0, 1);
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::RefreshFactRecList()
{
    CallTrace trace("Forestry::RefreshFactRecList");
    if (!factListMain)
        return false;
    if (!forestry_kit::RenewRows(factListMain, factRecListPanel, "FactRecListPanel"))
        return false;
    auto* add = new NewFactRecContent(this);
    add->detailText.Set("Add new item");
    factRecListPanel->Add(add, 70, "Add new", 1);
    auto* sums = new FactIncomeOutgoContent(this);
    sums->secondIcon = 28;
    factRecListPanel->Add(sums, 0, nullptr, 1);
    for (size_t i = 0; i < factRecs.size(); ++i) {
        auto* row = new FactRecContent(this, int(i));
        row->secondIcon = 28;
        factRecListPanel->Add(row, 0, nullptr, 1);
    }
    forestry_kit::ShowRows(factListMain);
    return true;
}

bool Forestry::FactIncomeOutgoContent::Draw(Canvas* canvas)
{
    if (forestry)
        forestry->FactTotals(income, outgo);
    return IncomeOutgoContent::Draw(canvas);
}

bool Forestry::FactRecContent::Draw(Canvas* canvas)
{
    if (!forestry || index < 0 || size_t(index) >= forestry->factRecs.size())
        return true;
    const FactRec& r = forestry->factRecs[size_t(index)];
    const ForestryCodeList::Entry* code = ForestryCodeList::Find(r.costType.GetText());
    String date;
    date.SetDateTime(r.date, 2, DateOrder(), DateSeparator());
    String lineA(code ? code->group.GetText() : "");
    lineA.Append(" - ");
    lineA.Append(code ? code->name.GetText() : "");
    lineA.Append(" - ");
    lineA.Append(date.GetText());
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.*f", 2, r.amount);
    String lineB(amount);
    lineB.Append(" - ");
    lineB.Append(Translation::Lookup("Price"));
    lineB.Append(": ");
    lineB.AppendReal(r.price, 12, false);
    lineB.Append(" Ft");

    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int inset = c.boxStyle > 2 ? 2 * m : m;
    const int W = width - 2 * inset;
    const int H = height - 2 * inset;
    if (W <= 0 || H <= 0)
        return true;
    const bool wide = width > 2 * height;
    const int n = H * 7 / 10;
    int right = inset + W;
    if (secondIcon != 0 && width >= 2 * height) {
        c.DrawIcon(inset + W - n, inset, n, n, secondIcon, SlotContentText, 0);
        right -= n;
    }
    // A narrow row shows line A alone; a wide one line B with line A below.
    const String& main = wide ? lineB : lineA;
    // What the row shows, for its tip while held.
    name = main;
    detailText = wide ? lineA : String();
    flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    drewNameAndDetail = 1;
    bool visible = false;
    for (const char* p = main.GetText(); p && *p && !visible; ++p)
        visible = static_cast<unsigned char>(*p) > ' ';
    const TextStyle style {SlotContentText, AlignMiddleLeft, 38, TextKeepStart, 0};
    if (visible && right > inset && n > 0)
        c.DrawTextInBox(inset, inset, right - inset, n, main.GetText(), style);
    if (wide && H > n)
        c.DrawTextInBox(inset, inset + n, W, H - n, lineA.GetText(), style);
    return true;
}

bool Forestry::FactRecContent::Click(int, int)
{
    CallTrace trace("Forestry::FactRecContent::Click");
    if (!forestry || index < 0 || size_t(index) >= forestry->factRecs.size())
        return false;
    Forestry& f = *forestry;
    const FactRec& r = f.factRecs[size_t(index)];
    f.currentFactRecIndex = index;
    f.currentFactRec.Set(r.parcelId.GetText(), r.contractor.GetText(), r.staff.GetText(), r.costType.GetText(),
        r.operation.GetText(), r.date, r.amount, r.price);
    f.currentFactRec.isNew = false;
    return f.OpenFactRec(f.factListMain);
}

bool Forestry::NewFactRecContent::Click(int, int)
{
    CallTrace trace("Forestry::NewFactRecContent::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    FactRec fresh;
    const FactRec& from = f.factRecs.empty() ? fresh : f.factRecs.back();
    FactRec rec;
    rec.Set(f.factParcel.GetText(), from.contractor.GetText(), from.staff.GetText(), from.costType.GetText(),
        from.operation.GetText(), 0, 0, 0);
    f.currentFactRec.Assign(rec);
    f.currentFactRec.isNew = true;
    return f.OpenFactRec(f.factListMain);
}

// ---- the record panel

void Forestry::FactRecToProps()
{
    const FactRec& r = currentFactRec;
    CostType.SetText(r.costType.GetText());
    Operation.SetText(r.operation.GetText());
    Contractor.SetText(r.contractor.GetText());
    Staff.SetText(r.staff.GetText());
    forestry_kit::StoreByKind(Date, r.date);
    forestry_kit::StoreByKind(Amount, r.amount);
    forestry_kit::StoreByKind(Price, r.price);
}

bool Forestry::OpenFactRec(Panel* host)
{
    CallTrace trace("Forestry::OpenFactRec");
    if (!host)
        return false;
    if (factRecPanel)
        factRecPanel->Detach();
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "FactRecPanel", 100);
    panel->vertical = 1;
    String date;
    date.SetDateTime(currentFactRec.date, 2, DateOrder(), DateSeparator());
    auto* header = new CloseButton;
    panel->AddButton(header, 27, currentFactRec.parcelId.GetText(), 1, date.GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    Panel* props = panel->AddPanel(new Panel, 0, "FactPropsPanel", 100, true, false, false);
    FactRecToProps();
    for (Property* p = &CostType; p; p = p->next)
        if (!props->AddInput(new Input, 0, 1, p, true, false))
            break;
    Panel* bar = panel->AddPanel(new Panel, 0, "ItemPropsPanelToolbar", 1, false, false, false);
    auto* save = new FactRecSaveDelButton(this);
    bar->AddButton(save, kFactSave, "Save", 50, "Save changes", 0, nullptr, 0, 1);
    auto* del = new FactRecSaveDelButton(this);
    bar->AddButton(del, 18, "Delete", 50, "Delete", 0, nullptr, 0, 1);
    factRecPanel = panel;
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        factRecPanel = nullptr;
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::FactRecSaveDelButton::Click(int, int)
{
    CallTrace trace("Forestry::FactRecSaveDelButton::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    FactRec& cur = f.currentFactRec;
    const int index = f.currentFactRecIndex;
    const bool inList = index >= 0 && size_t(index) < f.factRecs.size();
    const std::vector<FactRec> before = f.factRecs;
    if (id == kFactSave) {
        const String contractor = forestry_kit::PropText(f.Contractor);
        const String staff = forestry_kit::PropText(f.Staff);
        const String costType = forestry_kit::PropText(f.CostType);
        const String operation = forestry_kit::PropText(f.Operation);
        cur.Set(f.factParcel.GetText(), contractor.GetText(), staff.GetText(), costType.GetText(),
            operation.GetText(), forestry_kit::PropNumber(f.Date), forestry_kit::PropNumber(f.Amount), forestry_kit::PropNumber(f.Price));
        if (cur.isNew) {
            f.factRecs.push_back(cur);
            f.factRecs.back().isNew = false;
        } else if (inList) {
            f.factRecs[size_t(index)].Set(cur.parcelId.GetText(), cur.contractor.GetText(), cur.staff.GetText(),
                cur.costType.GetText(), cur.operation.GetText(), cur.date, cur.amount, cur.price);
        }
    } else if (!cur.isNew && inList) {
        f.factRecs.erase(f.factRecs.begin() + index);
        f.currentFactRecIndex = -1;
    }
    f.FactRecsChanged();
    if (!f.SaveFactRecTable()) {
        // The record stays in the open panel for another try.
        f.factRecs = before;
        f.currentFactRecIndex = index;
        f.FactRecsChanged();
        return false;
    }
    if (cur.isNew && id == kFactSave)
        f.currentFactRecIndex = int(f.factRecs.size()) - 1;
    cur.isNew = false;
    Screen* panel = f.factRecPanel;
    f.RefreshFactRecList();
    if (panel)
        panel->Destroy(true, true);
    return true;
}
