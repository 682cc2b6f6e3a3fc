#include "stock/StockPanels.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "stock/Stock.h"
#include "gfx/canvas/Canvas.h"

#include <cmath>
#include <cstdio>

namespace Stock {

namespace {

constexpr uint32_t kFullWindow = ControlFlag::Popup;

bool Empty(const Property& p)
{
    const char* t = p.GetText();
    return !t || !*t;
}

const char* NameOf(const Array<CodeItem>& list, int id)
{
    for (const CodeItem& c : list)
        if (c.id == id)
            return c.name.GetText() ? c.name.GetText() : "";
    return "";
}

int SpeciesCode(const Array<CodeItem>& list, int id)
{
    for (const CodeItem& c : list)
        if (c.id == id)
            return c.auxInt;
    return 0;
}

const char* TypeText(const Stock& stock, int type)
{
    for (const CodeItem& c : stock.movementTypes)
        if (c.id == type)
            return c.name.GetText() ? c.name.GetText() : "";
    return "";
}

Panel* OwnPanel(Control* c)
{
    return c ? dynamic_cast<Panel*>(c->parent) : nullptr;
}

// A full-window panel over the module's main panel.
bool OpenOverMain(Stock& stock, Panel* panel)
{
    if (!stock.mainPanel || !stock.mainPanel->Open(panel, kFullWindow, 100, 100, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

void Relayout(Stock& stock)
{
    if (stock.mainPanel) {
        stock.mainPanel->Layout();
        GetCore().ScheduleRedraw();
    }
}

// The species and the product of an item, the log panels' title.
String LogTitle(const Stock& stock, const MovementItem& item)
{
    String title(NameOf(stock.data.species, item.FAFAJTA_ID));
    title.Append(" - ");
    title.Append(NameOf(stock.data.products, item.FATERMEKFAJTA_ID));
    return title;
}

// A cell's diameter from its name: blanks skipped, an optional sign, the
// digits; no digits give 0.
int DiameterOfName(const char* name)
{
    if (!name)
        return 0;
    while (*name == ' ')
        ++name;
    int sign = 1;
    if (*name == '+' || *name == '-')
        sign = *name++ == '-' ? -1 : 1;
    long long v = 0;
    for (; *name >= '0' && *name <= '9' && v < 1000000000; ++name)
        v = v * 10 + (*name - '0');
    return int(sign * v);
}

LogDiamGridPanel* OpenGrid(Stock& stock)
{
    return stock.mainPanel ? dynamic_cast<LogDiamGridPanel*>(stock.mainPanel->FindByName("DiamGridPanel")) : nullptr;
}

} // namespace

// ---- the module's panel operations

bool Stock::Save()
{
    return ::Stock::Save(data);
}

bool Stock::Open(Panel* root)
{
    CallTrace trace("Stock::Open");
    if (!root)
        return false;
    auto* panel = new MainPanel;
    panel->stock = this;
    panel->AddButton(new CloseButton, 18, "Logvard", 1, nullptr, 0, nullptr, 0, 1);
    Panel* menu = panel->AddPanel(new Panel, 0, "MenuPanel", 100, true, false, false);
    auto row = [&](int icon, const char* name, const char* second) {
        auto* c = new MainMenuContent;
        c->stock = this;
        menu->Add(c, icon, name, 1);
        c->detailText.Set(second ? second : "");
        c->flags &= ~ControlFlag::TranslateText;
        return c;
    };
    SettingsData& s = SettingsData::Get();
    MainMenuContent* user = row(45, "User", SettingsData::CopyText(s.stockCamera.StockUser).GetText());
    MainMenuContent* movements = row(118, "Stock movements", nullptr);
    menu->AddInput(new Input, 77, 1, &syncHeader, true, false);
    row(82, "Refresh base data", nullptr);
    row(111, "Upload movements", nullptr);
    // Held apart from the shell's own suppression: a progress display that
    // ends under this panel must not wake the map.
    GetCoreHost().HoldMapDrawing(true);
    mainPanel = panel;
    if (!root->Open(panel, kFullWindow, 100, 100, 0, 0)) {
        mainPanel = nullptr;
        delete panel; // gives the map back
        return false;
    }
    if (Empty(s.stockCamera.StockUser) || Empty(s.stockCamera.StockPassword))
        user->Click(5, 5);
    else if (signingIn)
        openListWhenLoaded = true; // the lists of the start first
    else if (CheckBaseData(true, false))
        movements->Click(5, 5);
    return true;
}

bool Stock::OpenLoginPanel()
{
    CallTrace trace("Stock::OpenLoginPanel");
    auto* panel = new LoginPanel;
    panel->stock = this;
    panel->SetIdentity(0, "AuthPanel", 100);
    panel->AddButton(new CloseButton, 18, "User", 1, "Logvard user", 0, nullptr, 0, 1);
    Panel* sub = panel->AddPanel(new Panel, 0, "AuthSubPanel", 100, true, false, false);
    SettingsData& s = SettingsData::Get();
    sub->AddInput(new Input, 0, 1, &s.stockCamera.StockUser, false, false);
    sub->AddInput(new PasswordInput, 0, 1, &s.stockCamera.StockPassword, false, false);
    auto* login = new LoginButton;
    login->stock = this;
    panel->AddButton(login, 45, "Login", 1, nullptr, 0, nullptr, 0, 1);
    if (!OpenOverMain(*this, panel))
        return false;
    loginPanel = panel;
    return true;
}

bool Stock::OpenMovements()
{
    CallTrace trace("Stock::OpenMovements");
    if (!CheckBaseData(true, true))
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "MovementsPanel", 100);
    panel->AddButton(new CloseButton, 18, "Stock movements", 1, nullptr, 0, nullptr, 0, 1);
    auto* list = new MovementListPanel;
    list->stock = this;
    panel->AddPanel(list, 0, "MovementListPanel", 100, true, false, false);
    list->Build();
    auto* add = new NewMovementButton;
    add->stock = this;
    panel->AddButton(add, 69, "New", 1, "New stock movement", 0, nullptr, 0, 1);
    return OpenOverMain(*this, panel);
}

bool Stock::OpenNewMovement()
{
    CallTrace trace("Stock::OpenNewMovement");
    auto* panel = new Panel;
    panel->SetIdentity(0, "NewMovementPanel", 100);
    panel->AddButton(new CloseButton, 18, "New movement", 1, nullptr, 0, nullptr, 0, 1);
    static const int kTypes[][2] = {{kIncome, 111}, {kAcquisition, 111}, {kSale, 110}, {kTransferOut, 110},
        {kChangeOut, 110}};
    for (const auto& t : kTypes) {
        auto* row = new MovementTypeContent;
        row->stock = this;
        row->type = t[0];
        panel->Add(row, t[1], TypeText(*this, t[0]), 1);
    }
    return OpenOverMain(*this, panel);
}

bool Stock::OpenActualMovement()
{
    CallTrace trace("Stock::OpenActualMovement");
    MovementHeader* h = ActualMovement();
    if (!h)
        return false;
    MovementHeader2Prop(false);
    actualPage = 0;
    const int state = h->State;
    auto* panel = new Panel;
    panel->SetIdentity(0, "ActualMovementPanel", 100);
    auto* header = new ActualMovementHeader;
    header->stock = this;
    header->saveEnabled = state == 0 ? 1 : 0;
    String stamp;
    if (h->IDOBELYEG != NoTime)
        FormatDateTime(h->IDOBELYEG, stamp, 3, DateOrder(), DateSeparator());
    panel->AddButton(header, 0, TypeText(*this, h->KESZLETMOZGAS_KOD), 1, stamp.GetText(), 0, nullptr, 0, 1);
    header->flags &= ~ControlFlag::TranslateText;
    Panel* tabs = panel->AddPanel(new Panel, 0, "ActualMovementTabButtonPanel", 1, false, false, true);
    for (int page = 0; page < 2; ++page) {
        auto* tab = new MovementTabButton;
        tab->stock = this;
        tabs->AddButton(tab, page == 0 ? 26 : 143, page == 0 ? "Header" : "Items", page == 0 ? 45 : 55, nullptr, page,
            &actualPage, 1, 1);
    }
    Panel* pages = panel->AddPanel(new Panel, 0, "ActualMovementTabPanel", 100, false, false, true);
    Panel* headerPage = pages->AddPanel(new Panel, 0, "MovementHeaderTabPanel", 100, true, false, false);
    Panel* fields = BuildMovementHeaderPanel(*h);
    auto* items = new ItemListPanel;
    items->stock = this;
    if (!fields) {
        delete items;
        delete panel;
        pagePanel = nullptr;
        return false;
    }
    headerPage->Add(fields, 0, "MovementHeaderPanel", 100);
    if (state == 0 || state == 1) {
        auto* del = new DelMovementButton;
        del->stock = this;
        headerPage->AddButton(del, 18, "Delete", 1, "Delete movement", 0, nullptr, 0, 1);
    }
    Panel* itemPage = pages->AddPanel(new Panel, 0, "ItemsTabPanel", 100, true, false, false);
    itemPage->AddPanel(items, 0, "ItemListPanel", 100, true, false, false);
    items->Build();
    pagePanel = pages;
    if (!OpenOverMain(*this, panel)) {
        pagePanel = nullptr;
        return false;
    }
    PrepareHeaderPanel(false);
    return true;
}

void Stock::RecomputeQuantity(MovementItem& item)
{
    const int code = SpeciesCode(data.species, item.FAFAJTA_ID);
    double sum = 0;
    for (const LogMeasure& log : item.logs)
        sum += log.CalcLogVolume(code);
    item.MENNYISEG = sum;
}

bool Stock::OpenGrouppedLogRecording()
{
    CallTrace trace("Stock::OpenGrouppedLogRecording");
    const MovementItem* item = ActualMovement() ? ActualItem() : nullptr;
    if (!item || !mainPanel)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "GrouppedLogMeasurePanel", 100);
    auto* header = new GrouppedLogHeader;
    header->stock = this;
    header->saveEnabled = 1;
    String title = LogTitle(*this, *item);
    panel->AddButton(header, 0, title.GetText(), 1, nullptr, 0, nullptr, 0, 1);
    header->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
    Panel* sub = panel->AddPanel(new Panel, 0, "GrouppedLogMeasureSubPanel", 100, true, false, false);
    sub->AddInput(new Input, 0, 1, &logLength, false, false);
    auto* grid = new LogDiamGridPanel;
    grid->stock = this;
    sub->AddPanel(grid, 0, "DiamGridPanel", 100, true, false, false);
    header->grid = grid;
    if (!grid->BuildGrid()) {
        delete panel;
        return false;
    }
    grid->Fill();
    return OpenOverMain(*this, panel);
}

bool Stock::OpenSingleLogRecording()
{
    CallTrace trace("Stock::OpenSingleLogRecording");
    const MovementItem* item = ActualMovement() ? ActualItem() : nullptr;
    if (!item || !mainPanel)
        return false;
    if (item->logs.GetCount() > 0) {
        logDiameter.SetInt(item->logs[0].diameter);
        logLength.SetReal(item->logs[0].length);
    }
    auto* panel = new Panel;
    panel->SetIdentity(0, "SingleLogRecordingPanel", 100);
    auto* header = new SingleLogHeader;
    header->stock = this;
    header->saveEnabled = 1;
    String title = LogTitle(*this, *item);
    panel->AddButton(header, 0, title.GetText(), 1, nullptr, 0, nullptr, 0, 1);
    header->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
    Panel* sub = panel->AddPanel(new Panel, 0, "SingleLogRecordingSubPanel", 100, false, false, true);
    sub->AddInput(new Input, 0, 50, &logDiameter, false, false);
    sub->AddInput(new Input, 0, 50, &logLength, false, false);
    if (!mainPanel->Open(panel, kFullWindow, 5, 2, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

void Stock::RefreshMovementList()
{
    if (!mainPanel)
        return;
    if (auto* list = dynamic_cast<MovementListPanel*>(mainPanel->FindByName("MovementListPanel")))
        list->Build();
    Relayout(*this);
}

void Stock::RefreshItemList()
{
    if (!mainPanel)
        return;
    auto* list = dynamic_cast<ItemListPanel*>(mainPanel->FindByName("ItemListPanel"));
    if (!list)
        return;
    list->Build();
    Relayout(*this);
    if (const MovementHeader* h = ActualMovement(); h && h->items.GetCount() > 0)
        list->ScrollToChild(h->items.GetCount() - 1);
}

void Stock::ShowPage(int page)
{
    actualPage = page;
    if (pagePanel)
        pagePanel->ScrollToChild(page);
    GetCore().ScheduleRedraw();
}

Panel* Stock::BuildMovementHeaderPanel(const MovementHeader& h)
{
    const int type = h.KESZLETMOZGAS_KOD;
    const bool ro = h.State != 0;
    auto* panel = new Panel;
    auto changed = [&](Property& p) {
        auto* in = new ChangedInput;
        in->stock = this;
        panel->AddInput(in, 0, 1, &p, false, ro);
    };
    auto idInput = [&](Property& p, int kind) {
        auto* in = new MovementHeaderInput;
        in->stock = this;
        in->kind = kind;
        panel->AddInput(in, 0, 1, &p, false, ro);
    };
    idInput(storeId, 0);
    changed(storeName);
    auto* yearInput = new ChangedStepperInput;
    yearInput->stock = this;
    yearInput->minValue = 1900;
    yearInput->maxValue = 2999;
    panel->AddInput(yearInput, 0, 1, &year, false, ro);
    if (type == kSale || type == kTransferOut)
        changed(permission);
    auto* rec = new RecTypeInput;
    rec->stock = this;
    panel->AddInput(rec, 0, 1, &recordingType, true, ro);
    const bool partner = type == kAcquisition || type == kSale;
    const bool transfer = type == kTransferOut || type == kTransferIn;
    if (partner || transfer)
        panel->AddInput(new Input, 0, 1, &shipmentHeader, true, false);
    if (partner) {
        const bool sale = type == kSale;
        partnerId.label.Set(sale ? "Customer ID" : "Seller ID");
        partnerName.label.Set(sale ? "Customer name" : "Seller name");
        partnerCountry.label.Set(sale ? "Customer country" : "Seller country");
        idInput(partnerId, 1);
        for (Property* p : {&partnerName, &partnerCountry, &partnerZip, &partnerCity, &partnerStreet})
            changed(*p);
    }
    if (transfer) {
        idInput(destinationId, 0);
        changed(destinationName);
    }
    if (partner || transfer)
        for (Property* p : {&plateNumber, &deliveryNumber, &shipmentId, &time})
            changed(*p);
    return panel;
}

void Stock::PrepareHeaderPanel(bool clearPartner)
{
    if (!mainPanel)
        return;
    auto* page = dynamic_cast<Panel*>(mainPanel->FindByName("MovementHeaderTabPanel"));
    if (!page)
        return;
    const MovementHeader* h = ActualMovement();
    const int state = h ? h->State : 1;
    auto hideFollowing = [&](const char* name, Property& id, Property& text) {
        Control* c = page->FindByName(name);
        if (!c || !c->next)
            return;
        c->next->ChangeFlags(ControlFlag::Hidden, id.GetInt() != 0 ? 1 : 0);
        if (id.GetInt() != 0)
            text.SetText("");
    };
    hideFollowing("Store ID", storeId, storeName);
    hideFollowing("Destination ID", destinationId, destinationName);
    Control* p = page->FindByName("Customer ID");
    if (!p)
        p = page->FindByName("Seller ID");
    if (p) {
        const int id = partnerId.GetInt();
        const Partner* found = nullptr;
        for (const Partner& partner : data.partners)
            if (id != 0 && partner.id == id)
                found = &partner;
        const char* plate = "Plate number";
        for (Control* c = p->next; c && CompareText(c->name.GetText() ? c->name.GetText() : "", plate, false) != 0;
             c = c->next) {
            auto* in = dynamic_cast<Input*>(c);
            if (!in || !in->property)
                continue;
            in->readOnly = state != 0 || id != 0;
            const String* from = nullptr;
            Property* prop = in->property;
            if (found) {
                if (prop == &partnerName)
                    from = &found->name;
                else if (prop == &partnerCountry)
                    from = &found->country;
                else if (prop == &partnerZip)
                    from = &found->zip;
                else if (prop == &partnerCity)
                    from = &found->city;
                else if (prop == &partnerStreet)
                    from = &found->street;
            }
            if (id != 0 || clearPartner)
                prop->SetText(from && from->GetText() ? from->GetText() : "");
        }
    }
    Relayout(*this);
}

// ---- the controls

MainPanel::~MainPanel()
{
    if (stock && stock->mainPanel == this) {
        stock->mainPanel = nullptr;
        stock->pagePanel = nullptr;
    }
    GetCoreHost().HoldMapDrawing(false);
}

LoginPanel::~LoginPanel()
{
    if (stock && stock->loginPanel == this)
        stock->loginPanel = nullptr;
}

bool MainMenuContent::Click(int, int)
{
    if (!stock)
        return false;
    // The user chose: the list waits no longer for the start's lists.
    stock->openListWhenLoaded = false;
    switch (id) {
    case 45:
        return stock->OpenLoginPanel();
    case 118:
        return stock->OpenMovements();
    case 82:
        return stock->StartRefreshBaseData();
    case 111:
        return stock->StartUploadMovements();
    default:
        return false;
    }
}

bool LoginButton::Click(int, int)
{
    CallTrace trace("Stock::LoginButton::Click");
    // The requests run on the busy worker; its end closes the panel.
    return stock && stock->StartSignIn(Stock::SignIn::Login);
}

bool MovementListPanel::Build()
{
    DeleteChildren();
    if (!stock)
        return false;
    for (int i = 0; i < stock->data.movements.GetCount(); ++i) {
        auto* row = new MovementContent;
        row->stock = stock;
        row->movement = i;
        Add(row, 0, nullptr, 1);
    }
    return true;
}

bool MovementContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas || !stock || movement < 0 || movement >= stock->data.movements.GetCount())
        return false;
    Canvas& c = *canvas;
    const MovementHeader& h = stock->data.movements[movement];
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int upper = H * 7 / 10;
    const bool linked = h.KESZLETMOZGAS_KOD == kChangeIn || h.KESZLETMOZGAS_KOD == kTransferIn;
    const ColorSlot slot = linked ? SlotGrey : SlotContentText;

    String main;
    const char* store = h.KESZLETEZESI_HELY_KOD != 0 ? NameOf(stock->data.stores, h.KESZLETEZESI_HELY_KOD)
                                                      : (h.KESZLETEZESI_HELY_NEV.GetText() ? h.KESZLETEZESI_HELY_NEV.GetText() : "");
    main.Set(store);
    main.Append(" - ");
    main.AppendInt(h.EV);
    int iconWidth = 0;
    if (width >= 2 * height && h.State != 2) {
        iconWidth = upper;
        c.DrawIcon(m + W - upper, m, upper, upper, h.State == 0 ? 86 : 110, slot, 0);
    }
    c.DrawTextInBox(m, m, W - iconWidth, upper, main.GetText(), {slot, AlignMiddleLeft, 44, TextKeepStart});

    String lower(Translation::Lookup(TypeText(*stock, h.KESZLETMOZGAS_KOD)));
    if (h.KESZLETMOZGAS_KOD == kSale) {
        lower.Append(" (");
        lower.Append(h.PARTNER_NEV.GetText() ? h.PARTNER_NEV.GetText() : "");
        lower.Append(") ");
    } else {
        lower.Append(" - ");
    }
    String quantity;
    h.QuantityText(quantity, stock->data.products);
    lower.Append(quantity.GetText() ? quantity.GetText() : "");
    c.DrawTextInBox(m, m + upper, W, H - upper, lower.GetText(), {slot, AlignMiddleLeft, 25, TextKeepEnd});
    return true;
}

bool MovementContent::Click(int, int)
{
    if (!stock || movement < 0 || movement >= stock->data.movements.GetCount())
        return false;
    stock->actualMovement = movement;
    stock->actualItem = -1;
    return stock->OpenActualMovement();
}

bool NewMovementButton::Click(int, int)
{
    return stock && stock->OpenNewMovement();
}

bool MovementTypeContent::Click(int, int)
{
    CallTrace trace("Stock::NewMovement");
    if (!stock)
        return false;
    stock->movementType.SetInt(type);
    MovementHeader h;
    h.KESZLETMOZGAS_KOD = stock->movementType.GetInt();
    if (!stock->data.movements.Add(std::move(h))) {
        stock->actualMovement = -1;
        return false;
    }
    stock->actualMovement = stock->data.movements.GetCount() - 1;
    stock->actualItem = -1;
    ++stock->data.changes;
    stock->RefreshMovementList();
    if (!stock->OpenActualMovement())
        return false;
    if (Panel* own = OwnPanel(this))
        own->Destroy(true, true);
    return true;
}

bool ActualMovementHeader::PressSave()
{
    CallTrace trace("Stock::ActualMovementHeader::PressSave");
    if (!stock)
        return false;
    MovementHeader* h = stock->ActualMovement();
    const Stock::Verdict verdict = stock->Verify(true);
    if (!h)
        return false;
    if (verdict == Stock::Verdict::HeaderWrong) {
        LogMessage(LogWarning, "Header validation error!", "Please check recorded data!");
        if (stock->actualPage != 0)
            stock->ShowPage(0);
        return false;
    }
    if (verdict == Stock::Verdict::ItemsWrong) {
        LogMessage(LogWarning, "Item validation error!", "Please check recorded items!");
        if (stock->actualPage != 1)
            stock->ShowPage(1);
        return false;
    }
    stock->MovementHeader2Prop(true);
    if (h->State != 1) {
        h->State = 1;
        ++stock->data.changes;
    }
    stock->GenerateIncome();
    stock->Save();
    stock->RefreshMovementList();
    if (Panel* own = OwnPanel(this))
        own->Destroy(true, true);
    return true;
}

bool ActualMovementHeader::PressCancel()
{
    if (stock) {
        stock->MovementHeader2Prop(true);
        stock->GenerateIncome();
        stock->Save();
        stock->RefreshMovementList();
    }
    if (Panel* own = OwnPanel(this))
        own->Destroy(true, true);
    return true;
}

bool MovementTabButton::Draw(Canvas* canvas)
{
    if (stock && value == 1) {
        const MovementHeader* h = stock->ActualMovement();
        name.Set(Translation::Lookup("Items"));
        flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
        secondText.Clear();
        if (h && h->items.GetCount() > 0) {
            name.Append(" (");
            name.AppendInt(h->items.GetCount());
            name.Append(")");
        }
        if (h)
            h->QuantityText(secondText, stock->data.products);
        const int rec = stock->recordingType.GetInt();
        id = rec == 1 ? 118 : rec == 2 ? 120 : 143;
    }
    if (stock && target)
        ChangeFlags(ControlFlag::Selected, *target == value ? 1 : 0);
    return Button::Draw(canvas);
}

bool MovementTabButton::Click(int x, int y)
{
    if (!stock)
        return false;
    Button::Click(x, y);
    stock->ShowPage(value);
    const MovementHeader* h = stock->ActualMovement();
    if (value == 1 && h && h->items.GetCount() == 0 && stock->mainPanel) {
        Control* add = stock->mainPanel->FindByName("New item");
        if (add)
            add->Click(add->width / 2, 0);
    }
    return true;
}

bool DelMovementButton::Click(int, int)
{
    if (!stock || !stock->DeleteActualMovement())
        return false;
    Panel* actual = stock->mainPanel ? dynamic_cast<Panel*>(stock->mainPanel->FindByName("ActualMovementPanel")) : nullptr;
    stock->RefreshMovementList();
    stock->Save();
    stock->pagePanel = nullptr;
    if (actual)
        actual->Destroy(true, true);
    return true;
}

bool MovementHeaderInput::Change()
{
    if (!stock)
        return false;
    stock->PrepareHeaderPanel(kind == 1);
    ++stock->data.changes;
    stock->Verify(false);
    return true;
}

bool ChangedInput::Change()
{
    if (!stock)
        return false;
    ++stock->data.changes;
    stock->Verify(false);
    return true;
}

bool ChangedStepperInput::Change()
{
    if (!stock)
        return false;
    stock->Verify(false);
    ++stock->data.changes;
    return true;
}

bool RecTypeInput::Change()
{
    if (!stock)
        return false;
    if (MovementHeader* h = stock->ActualMovement())
        for (MovementItem& item : h->items)
            item.logs.Clear();
    ++stock->data.changes;
    return true;
}

bool ItemListPanel::Build()
{
    DeleteChildren();
    if (!stock)
        return false;
    const MovementHeader* h = stock->ActualMovement();
    if (!h)
        return false;
    const int type = stock->movementType.GetInt();
    for (int i = 0; i < h->items.GetCount(); ++i) {
        auto* row = new ItemPanel;
        row->stock = stock;
        row->item = i;
        String name("ItemPanel");
        name.AppendInt(i + 2);
        AddPanel(row, 0, name.GetText(), type == kChangeOut ? 2 : 1, false, false, true);
        if (!row->Build(type, h->State > 0))
            return false;
    }
    if (h->State == 0) {
        Panel* bar = AddPanel(new Panel, 0, "ItemButtonBarPanel", 1, false, false, true);
        auto* add = new NewItemButton;
        add->stock = stock;
        bar->AddButton(add, 70, "New item", 50, "Add new item", 0, nullptr, 0, 1);
        auto* del = new DelItemButton;
        del->stock = stock;
        bar->AddButton(del, 18, "Delete", 50, "Delete last", 0, nullptr, 0, 1);
    }
    return true;
}

bool ItemPanel::Build(int type, bool readOnly)
{
    DeleteChildren();
    if (!stock)
        return false;
    auto input = [&](Panel& into, Property& p, int size) {
        auto* in = new ItemInput;
        in->stock = stock;
        in->item = item;
        return into.AddInput(in, 0, size, &p, false, readOnly) != nullptr;
    };
    if (type == kChangeOut) {
        Panel* species = AddPanel(new Panel, 0, "SpeciesPanel", 40, true, false, true);
        Panel* products = AddPanel(new Panel, 0, "ProductPanel", 40, true, false, true);
        return input(*species, stock->species, 1) && input(*species, stock->newSpecies, 1)
            && input(*products, stock->product, 1) && input(*products, stock->newProduct, 1)
            && input(*this, stock->quantity, 20);
    }
    return input(*this, stock->species, 40) && input(*this, stock->product, 40) && input(*this, stock->quantity, 20);
}

bool ItemInput::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    const MovementHeader* h = stock ? stock->ActualMovement() : nullptr;
    if (!canvas || !h || item < 0 || item >= h->items.GetCount() || !property)
        return false;
    Canvas& c = *canvas;
    const MovementItem& it = h->items[item];
    String text;
    double shown = 0;
    bool number = false;
    if (property == &stock->species || property == &stock->newSpecies) {
        const int id = property == &stock->species ? it.FAFAJTA_ID : it.UJ_FAFAJTA_ID;
        shown = id;
        text.Set(NameOf(stock->data.species, id));
    } else if (property == &stock->product || property == &stock->newProduct) {
        const int id = property == &stock->product ? it.FATERMEKFAJTA_ID : it.UJ_FATERMEKFAJTA_ID;
        shown = id;
        text.Set(NameOf(stock->data.products, id));
    } else {
        number = true;
        shown = it.MENNYISEG;
        const double v = std::fabs(shown) > 1e20 ? std::copysign(1e20, shown) : shown;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", 2, std::isfinite(v) ? v : 0.0);
        text.Set(buf);
    }
    messageIcon = shown > 0 ? 0 : 85;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    int W = width - 2 * m;
    if (messageIcon) {
        const int e = height - 2 * m;
        c.DrawIcon(m + W - e, m, e, e, messageIcon, SlotAlert, 0);
        W -= e;
    }
    // Each cell names its column above the value, as the other inputs do:
    // rows of names and numbers alone leave the user guessing.
    const int H = height - 2 * m;
    const int line = H * 35 / 100;
    c.DrawTextInBox(m, m, W, line, ShownText(property->label, flags & ControlFlag::TranslateName),
        {SlotContentText, AlignTopLeft, 48, TextWrap});
    c.DrawTextInBox(m, m + line, W, H - line, text.GetText(),
        {SlotContentText, number ? AlignMiddleRight : AlignMiddleLeft, 38, number ? TextKeepEnd : TextWrap});
    return true;
}

bool ItemInput::Click(int x, int y)
{
    if (!stock)
        return false;
    stock->actualItem = item;
    stock->Item2Prop(false);
    if (property == &stock->quantity && !readOnly) {
        const int rec = stock->recordingType.GetInt();
        if (rec == 1)
            return stock->OpenSingleLogRecording();
        if (rec == 2)
            return stock->OpenGrouppedLogRecording();
    }
    return Input::Click(x, y);
}

bool ItemInput::Change()
{
    if (!stock)
        return false;
    stock->actualItem = item;
    stock->Item2Prop(true);
    ++stock->data.changes;
    MovementItem* it = stock->ActualItem();
    if (it && it->logs.GetCount() > 0)
        stock->RecomputeQuantity(*it);
    GetCore().ScheduleRedraw();
    return true;
}

bool NewItemButton::Click(int, int)
{
    if (!stock)
        return false;
    MovementHeader* h = stock->ActualMovement();
    if (!h)
        return false;
    MovementItem item;
    item.KESZLETMOZGAS_FEJ_GUID = h->GUID;
    item.HIVATKOZOTT_GUID.Clear();
    if (stock->recordingType.GetInt() == 1 && h->items.GetCount() > 0) {
        const MovementItem& last = h->items[h->items.GetCount() - 1];
        item.FAFAJTA_ID = last.FAFAJTA_ID;
        item.FATERMEKFAJTA_ID = last.FATERMEKFAJTA_ID;
    }
    if (!h->items.Add(std::move(item)))
        return false;
    ++stock->data.changes;
    stock->actualItem = h->items.GetCount() - 1;
    stock->RefreshItemList();
    return true;
}

bool DelItemButton::Click(int, int)
{
    if (!stock)
        return false;
    MovementHeader* h = stock->ActualMovement();
    if (!h || h->items.GetCount() == 0)
        return false;
    h->items.Remove(h->items.GetCount() - 1, 1);
    ++stock->data.changes;
    stock->Save();
    stock->actualItem = -1;
    stock->RefreshItemList();
    return true;
}

// ---- log recording

LogDiamGridPanel::LogDiamGridPanel()
{
    firstValue = 8;
    lastValue = 96;
    step = 2;
}

Content* LogDiamGridPanel::MakeCell(int)
{
    auto* cell = new LogDiamContent;
    cell->stock = stock;
    return cell;
}

bool LogDiamGridPanel::Fill()
{
    CallTrace trace("Stock::DiamGridPanel::Fill");
    const MovementItem* item = stock && stock->ActualMovement() ? stock->ActualItem() : nullptr;
    if (!item)
        return false;
    for (const LogMeasure& log : item->logs) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", log.diameter);
        if (auto* cell = dynamic_cast<LogDiamContent*>(FindByName(name)))
            cell->count = log.count;
    }
    return true;
}

bool LogDiamGridPanel::SaveData()
{
    CallTrace trace("Stock::DiamGridPanel::SaveData");
    MovementItem* item = stock && stock->ActualMovement() ? stock->ActualItem() : nullptr;
    if (!item)
        return false;
    Array<LogMeasure> logs;
    for (Control* row = firstChild; row; row = row->next) {
        auto* cells = dynamic_cast<Panel*>(row);
        for (Control* c = cells ? cells->firstChild : nullptr; c; c = c->next) {
            auto* cell = dynamic_cast<LogDiamContent*>(c);
            if (!cell || cell->count == 0)
                continue;
            LogMeasure log;
            log.itemGuid.Set(item->GUID.GetText() ? item->GUID.GetText() : "");
            log.diameter = DiameterOfName(cell->name.GetText());
            log.count = cell->count;
            log.length = stock->logLength.GetReal();
            log.diameterPlace = 1;
            // All or nothing: the item keeps its measures and quantity when
            // the new list cannot be made whole.
            if (!logs.Add(std::move(log)))
                return false;
        }
    }
    item->logs = std::move(logs);
    stock->RecomputeQuantity(*item);
    ++stock->data.changes;
    return true;
}

long long LogDiamGridPanel::Total() const
{
    long long sum = 0;
    for (const Control* row = firstChild; row; row = row->next) {
        const auto* cells = dynamic_cast<const Panel*>(row);
        for (const Control* c = cells ? cells->firstChild : nullptr; c; c = c->next)
            if (const auto* cell = dynamic_cast<const LogDiamContent*>(c))
                sum += cell->count;
    }
    return sum;
}

bool LogDiamContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    if (count != 0)
        c.FillRect(m, m, W, H, 0x80CCFF99u);
    const int upper = H * 6 / 10;
    c.DrawTextInBox(m, m, W, upper, name.GetText() ? name.GetText() : "", {SlotContentText, AlignCentre, 48, TextKeepStart});
    if (count != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", count);
        c.DrawTextInBox(m, m + upper, W, H - upper, text, {SlotContentText, AlignBottomRight, 48, TextKeepEnd});
    }
    return true;
}

bool LogDiamContent::Click(int, int)
{
    // A count that cannot grow further stays as it is.
    if (count < 1000000)
        ++count;
    GetCore().ScheduleRedraw();
    return true;
}

bool LogDiamContent::LongClick(int, int)
{
    CallTrace trace("Stock::DiamContent::LongClick");
    if (!stock || !stock->mainPanel)
        return false;
    stock->logCount.SetInt(count);
    auto* popup = new PopUpPanel;
    popup->SetIdentity(0, "SetCountHeightPanel", 1);
    popup->AddButton(new CloseButton, 18, name.GetText(), 1, "diameter", 0, nullptr, 0, 1);
    auto* input = new CountInput;
    input->stock = stock;
    input->cellName.Set(name.GetText() ? name.GetText() : "");
    popup->AddInput(input, 0, 1, &stock->logCount, false, false);
    if (!stock->mainPanel->Open(popup, kFullWindow, 5, 2, 0, 0)) {
        delete popup;
        return false;
    }
    input->Click(input->width / 2, input->height / 2);
    return true;
}

bool CountInput::Change()
{
    if (!stock)
        return false;
    LogDiamGridPanel* grid = OpenGrid(*stock);
    auto* cell = grid ? dynamic_cast<LogDiamContent*>(grid->FindByName(cellName.GetText())) : nullptr;
    if (cell) {
        const long long v = stock->logCount.GetInt();
        cell->count = int(v < 0 ? 0 : v > 1000000 ? 1000000 : v);
    }
    if (Panel* own = OwnPanel(this))
        own->Destroy(true, true);
    else
        GetCore().ScheduleRedraw();
    return cell != nullptr;
}

bool GrouppedLogHeader::Draw(Canvas* canvas)
{
    if (grid) {
        secondText.Clear();
        secondText.AppendInt64(grid->Total());
        secondText.Append(" ");
        secondText.Append(Translation::Lookup("Count"));
    }
    return SaveCancelHeaderButton::Draw(canvas);
}

bool GrouppedLogHeader::PressSave()
{
    CallTrace trace("Stock::GrouppedLogHeader::PressSave");
    const bool saved = grid && grid->SaveData();
    if (saved && stock)
        stock->RefreshItemList();
    if (Panel* own = OwnPanel(this))
        own->Destroy(true, true);
    return saved;
}

bool SingleLogHeader::PressSave()
{
    CallTrace trace("Stock::SingleLogHeader::PressSave");
    MovementItem* item = stock && stock->ActualMovement() ? stock->ActualItem() : nullptr;
    if (!item)
        return false;
    LogMeasure log;
    log.itemGuid.Set(item->GUID.GetText() ? item->GUID.GetText() : "");
    log.diameter = int(stock->logDiameter.GetInt());
    log.count = 1;
    log.length = stock->logLength.GetReal();
    log.diameterPlace = 1;
    Array<LogMeasure> logs;
    if (!logs.Add(std::move(log)))
        return false;
    item->logs = std::move(logs);
    stock->RecomputeQuantity(*item);
    ++stock->data.changes;
    stock->RefreshItemList();
    if (Panel* own = OwnPanel(this))
        own->Destroy(true, true);
    return true;
}

} // namespace Stock
