#include "stock/Stock.h"

#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "stock/StockServer.h"
#include "stock/StockSync.h"

#include "foundation/BusyWorker.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/Core.h"
#include "foundation/Workers.h"
#include "foundation/UiTasks.h"
#include "ui/controls/Panel.h"

#include <atomic>
#include <memory>

#include <cstdio>

namespace Stock {

namespace {

bool IsEmptyText(const Property& p)
{
    const char* t = p.GetText();
    return !t || !*t;
}

const CodeItem* FindById(const Array<CodeItem>& list, int id)
{
    for (const CodeItem& c : list)
        if (c.id == id)
            return &c;
    return nullptr;
}

void SetMessage(Property& p, const char* text)
{
    p.message.Set("#E");
    p.message.Append(Translation::Lookup(text));
}

void FillCodes(Property& p, const Array<CodeItem>& list)
{
    p.items.Clear();
    for (const CodeItem& c : list)
        p.AddEnumItem(c.id, c.name.GetText(), "", 0, nullptr);
}

void TextBetween(Property& p, String& field, bool toHeader)
{
    if (toHeader) {
        const char* t = p.GetText();
        field.Set(t ? t : "");
    } else {
        p.SetText(field.GetText() ? field.GetText() : "");
    }
}

void IntBetween(Property& p, int32_t& field, bool toHeader)
{
    if (toHeader)
        field = p.GetInt();
    else
        p.SetInt(field);
}

} // namespace

bool Stock::Init(const char* dataRoot)
{
    if (!PrepareFolder(data, dataRoot))
        return false;
    DefineProps();
    if (!FillMovementTypes())
        return false;
    // Read before anything that may stop the start: every later save
    // rewrites both movement tables from the list in memory.
    Load(data);
    // The stored lists serve until the service's arrive, or without it.
    if (HasBaseDataFiles(data))
        LoadBaseDataFiles(data);
    FillPropertyEnums();
    return StartSignIn(SignIn::BaseData);
}

void Stock::DefineProps()
{
    movementType.DefineInt(ValueEnumByValue, 1, "KESZLETMOZGAS_KOD", "Stock movement type", "", &storeId);
    storeId.DefineInt(ValueEnumByValue, 0, "KESZLETEZESI_HELY_KOD", "Store ID", "", &storeName);
    storeName.DefineText(ValueString, "", "KESZLETEZESI_HELY_NEV", "Store name", "", &year);
    year.DefineInt(ValueInt, 2020, "EV", "Year", "", &permission);
    permission.DefineInt(ValueEnumByValue, 0, "MUVELETI_LAP_AZONOSITO", "Permission id", "", &shipmentHeader);
    shipmentHeader.DefineInt(ValueHeader, 0, "SzallJegyHeader", "Shipment note", "", &destinationId);
    destinationId.DefineInt(ValueEnumByValue, 0, "CEL_KESZLETEZESI_HELY_KOD", "Destination ID", "", &destinationName);
    destinationName.DefineText(ValueString, "", "CEL_KESZLETEZESI_HELY_NEV", "Destination name", "", &partnerId);
    partnerId.DefineInt(ValueEnumByValue, 0, "PARTNER_ID", "Customer ID", "", &partnerName);
    partnerName.DefineText(ValueString, "", "PARTNER_NEV", "Customer name", "", &partnerCountry);
    partnerCountry.DefineText(ValueString, "", "PARTNER_ORSZAG", "Customer country", "", &partnerZip);
    partnerZip.DefineText(ValueString, "", "PARTNER_IRSZ", "ZIP code", "", &partnerCity);
    partnerCity.DefineText(ValueString, "", "PARTNER_TELEPULES", "City", "", &partnerStreet);
    partnerStreet.DefineText(ValueString, "", "PARTNER_UTCA", "Address", "", &plateNumber);
    plateNumber.DefineText(ValueString, "", "RENDSZAM", "Plate number", "", &deliveryNumber);
    deliveryNumber.DefineText(ValueString, "", "SZALLITOLEVEL_AZONOSITO", "Delivery number", "", &shipmentId);
    shipmentId.DefineText(ValueString, "", "EKAER_SZAM", "Shipment ID", "", &time);
    time.DefineReal(ValueDate, 0, "IDOPONT", "Time", "", nullptr);
    recordingType.DefineInt(ValueEnumByValue, 0, "StockRecMode", "Recording type", "Stock recording type", nullptr);
    recordingType.items.Clear();
    recordingType.AddEnumItem(0, "Manual", "", 143, nullptr);
    recordingType.AddEnumItem(1, "Single recording", "", 118, nullptr);
    recordingType.AddEnumItem(2, "Groupped recording", "", 120, nullptr);
    species.DefineInt(ValueEnumByValue, 0, "FAFAJTA_ID", "Tree species", "", &product);
    product.DefineInt(ValueEnumByValue, 0, "FATERMEKFAJTA_ID", "Product", "", &quantity);
    quantity.DefineReal(ValueReal, 1.0, "MENNYISEG", "Volume", "", nullptr);
    newSpecies.DefineInt(ValueEnumByValue, 0, "FAFAJTA_ID", "New tree species", "", nullptr);
    newProduct.DefineInt(ValueEnumByValue, 0, "FATERMEKFAJTA_ID", "New product", "", nullptr);
    syncHeader.DefineInt(ValueHeader, 0, "SyncHeader", "Synchronization", "", nullptr);
    logCount.DefineInt(ValueInt, 0, "CountProp", "Count", "Count", nullptr);
    logLength.DefineReal(ValueReal, 2.0, "LogLengthProp", "Length (m)", "Length (m)", nullptr);
    logDiameter.DefineInt(ValueInt, 18, "LogDiamProp", "Diameter (cm)", "Diameter (cm)", nullptr);
}

bool Stock::FillMovementTypes()
{
    static const struct {
        int code;
        const char* text;
        int sign;
    } kTypes[] = {
        {kIncome, "Income from logging", 1},
        {kAcquisition, "Income from acquisition", 1},
        {kSale, "Sale", -1},
        {kChangeOut, "Change product - outgo", -1},
        {kChangeIn, "Change product - income", 1},
        {kTransferOut, "Transfer - outgo", -1},
        {kTransferIn, "Transfer - income", 1},
        {kInventory, "Storno", 0},
    };
    movementTypes.Clear();
    for (const auto& t : kTypes) {
        CodeItem c;
        c.id = t.code;
        c.name.Set(t.text);
        c.auxInt = t.sign;
        if (!movementTypes.Add(std::move(c)))
            return false;
    }
    return true;
}

void Stock::FillPropertyEnums()
{
    FillCodes(movementType, movementTypes);
    FillCodes(storeId, data.stores);
    FillCodes(destinationId, data.stores);
    partnerId.items.Clear();
    for (const Partner& p : data.partners) {
        String label(p.country.GetText() ? p.country.GetText() : "");
        label.AppendChar(' ');
        label.Append(p.city.GetText() ? p.city.GetText() : "");
        label.AppendChar(' ');
        label.Append(p.street.GetText() ? p.street.GetText() : "");
        partnerId.AddEnumItem(p.id, p.name.GetText(), label.GetText(), 0, nullptr);
    }
    FillCodes(species, data.species);
    FillCodes(newSpecies, data.species);
    FillCodes(product, data.products);
    FillCodes(newProduct, data.products);
    permission.items.Clear();
    for (const CodeItem& c : data.jobSheets) {
        String label(c.auxText.GetText() ? c.auxText.GetText() : "");
        label.Append(" (");
        label.AppendInt(c.auxInt);
        label.Append(")");
        permission.AddEnumItem(c.id, c.name.GetText(), label.GetText(), 0, nullptr);
    }
}

bool Stock::CheckBaseData(bool showMessage, bool download)
{
    if (HasBaseDataFiles(data))
        return true;
    if (download) {
        // The lists come on the busy worker; the list opens after them.
        openListWhenLoaded = true;
        if (signingIn || StartSignIn(SignIn::BaseData))
            return false;
        openListWhenLoaded = false;
        return false; // the start said why not
    }
    if (showMessage)
        LogMessage(LogError, "Missing base data!", "Please check your internet connection!");
    return false;
}

MovementHeader* Stock::ActualMovement()
{
    return actualMovement >= 0 && actualMovement < data.movements.GetCount() ? &data.movements[actualMovement]
                                                                             : nullptr;
}

MovementItem* Stock::ActualItem()
{
    MovementHeader* h = ActualMovement();
    return h && actualItem >= 0 && actualItem < h->items.GetCount() ? &h->items[actualItem] : nullptr;
}

void Stock::MovementHeader2Prop(bool toHeader)
{
    MovementHeader* h = ActualMovement();
    if (!h)
        return;
    IntBetween(movementType, h->KESZLETMOZGAS_KOD, toHeader);
    IntBetween(storeId, h->KESZLETEZESI_HELY_KOD, toHeader);
    TextBetween(storeName, h->KESZLETEZESI_HELY_NEV, toHeader);
    IntBetween(year, h->EV, toHeader);
    // The header keeps the job sheet's name; a name no longer in the list
    // reads back as -1 and is written back empty.
    if (toHeader) {
        String name;
        permission.GetEnumNameByValue(permission.GetInt(), name);
        h->MUVELETI_LAP_AZONOSITO.Set(name.GetText() ? name.GetText() : "");
    } else {
        int value = -1;
        const char* stored = h->MUVELETI_LAP_AZONOSITO.GetText() ? h->MUVELETI_LAP_AZONOSITO.GetText() : "";
        for (const EnumItem& item : permission.items) {
            if (CompareText(item.name.GetText() ? item.name.GetText() : "", stored, false) == 0) {
                value = item.value;
                break;
            }
        }
        permission.SetInt(value);
    }
    IntBetween(destinationId, h->CEL_KESZLETEZESI_HELY_KOD, toHeader);
    TextBetween(destinationName, h->CEL_KESZLETEZESI_HELY_NEV, toHeader);
    IntBetween(partnerId, h->PARTNER_ID, toHeader);
    TextBetween(partnerName, h->PARTNER_NEV, toHeader);
    TextBetween(partnerCountry, h->PARTNER_ORSZAG, toHeader);
    TextBetween(partnerZip, h->PARTNER_IRSZ, toHeader);
    TextBetween(partnerCity, h->PARTNER_TELEPULES, toHeader);
    TextBetween(partnerStreet, h->PARTNER_UTCA, toHeader);
    TextBetween(plateNumber, h->RENDSZAM, toHeader);
    TextBetween(deliveryNumber, h->SZALLITOLEVEL_AZONOSITO, toHeader);
    TextBetween(shipmentId, h->EKAER_SZAM, toHeader);
    if (toHeader)
        h->IDOPONT = time.GetReal();
    else
        time.SetReal(h->IDOPONT);
    IntBetween(recordingType, h->RecType, toHeader);
}

void Stock::Item2Prop(bool toItem)
{
    MovementHeader* h = ActualMovement();
    MovementItem* item = ActualItem();
    if (!h || !item)
        return;
    const bool change = h->KESZLETMOZGAS_KOD == kChangeOut;
    if (toItem) {
        item->FAFAJTA_ID = species.GetInt();
        item->FATERMEKFAJTA_ID = product.GetInt();
        item->MENNYISEG = quantity.GetReal();
        item->UJ_FAFAJTA_ID = change ? newSpecies.GetInt() : 0;
        item->UJ_FATERMEKFAJTA_ID = change ? newProduct.GetInt() : 0;
    } else {
        species.SetInt(item->FAFAJTA_ID);
        product.SetInt(item->FATERMEKFAJTA_ID);
        quantity.SetReal(item->MENNYISEG);
        newSpecies.SetInt(change ? item->UJ_FAFAJTA_ID : 0);
        newProduct.SetInt(change ? item->UJ_FATERMEKFAJTA_ID : 0);
    }
}

Stock::Verdict Stock::Verify(bool checkItems)
{
    const int type = movementType.GetInt();
    for (Property* p = &movementType; p; p = p->next)
        p->message.Clear();
    bool wrong = false;
    auto notFilled = [&wrong](Property& p) {
        SetMessage(p, "Is not filled!");
        wrong = true;
    };
    auto incorrect = [&wrong](Property& p) {
        SetMessage(p, "Incorrect value!");
        wrong = true;
    };
    const bool outgo = type == kSale || type == kTransferOut;
    if (storeId.GetInt() == 0 && IsEmptyText(storeName)) {
        notFilled(storeName);
    } else {
        if (outgo && storeId.GetInt() != 0 && permission.GetInt() != 0) {
            if (const CodeItem* sheet = FindById(data.jobSheets, permission.GetInt())) {
                const CodeItem* store = FindById(data.stores, storeId.GetInt());
                const char* sheetStore = sheet->auxText.GetText() ? sheet->auxText.GetText() : "";
                const char* storeText = store && store->name.GetText() ? store->name.GetText() : "";
                const bool sheetMissing = !*sheetStore, storeMissing = !*storeText;
                const bool sameStore = sheetMissing || storeMissing
                    ? sheetMissing == storeMissing
                    : CompareText(sheetStore, storeText, false) == 0;
                if (sheet->auxInt != year.GetInt() || !sameStore)
                    incorrect(permission);
            }
        }
        if (outgo) {
            for (Property* p : {&plateNumber, &deliveryNumber, &shipmentId})
                if (IsEmptyText(*p))
                    notFilled(*p);
        }
        if (type == kTransferOut) {
            if (destinationId.GetInt() == 0 && IsEmptyText(destinationName))
                notFilled(destinationName);
            else if (storeId.GetInt() != 0 && storeId.GetInt() == destinationId.GetInt())
                incorrect(destinationId);
            // An empty name is one not given (the lists' choices empty
            // both), so only two given names can be the same place.
            else if (!IsEmptyText(destinationName) && !IsEmptyText(storeName)
                && CompareText(destinationName.GetText(), storeName.GetText(), false) == 0)
                incorrect(destinationName);
        }
        if (type == kSale && partnerId.GetInt() == 0) {
            for (Property* p : {&partnerName, &partnerCountry, &partnerZip, &partnerCity, &partnerStreet})
                if (IsEmptyText(*p))
                    notFilled(*p);
        }
    }
    if (wrong)
        return Verdict::HeaderWrong;
    if (checkItems) {
        const MovementHeader* h = ActualMovement();
        if (!h || !h->ItemsComplete())
            return Verdict::ItemsWrong;
    }
    return Verdict::Valid;
}

bool Stock::GenerateIncome()
{
    MovementHeader* outgo = ActualMovement();
    if (!outgo || (outgo->KESZLETMOZGAS_KOD != kChangeOut && outgo->KESZLETMOZGAS_KOD != kTransferOut))
        return false;
    const char* guid = outgo->GUID.GetText() ? outgo->GUID.GetText() : "";
    for (MovementHeader& h : data.movements) {
        if (&h != outgo && h.HIVATKOZOTT_GUID.GetText()
            && CompareText(h.HIVATKOZOTT_GUID.GetText(), guid, false) == 0) {
            if (outgo->GenerateIncome(h)) {
                ++data.changes;
                return true;
            }
            break;
        }
    }
    MovementHeader income;
    if (!outgo->GenerateIncome(income))
        return false;
    // outgo is not used after the append: the list may move.
    if (!data.movements.Add(income))
        return false;
    ++data.changes;
    return true;
}

bool Stock::DeleteActualMovement()
{
    MovementHeader* h = ActualMovement();
    if (!h)
        return false;
    String linked(h->HIVATKOZOTT_GUID.GetText() ? h->HIVATKOZOTT_GUID.GetText() : "");
    data.movements.Remove(actualMovement, 1);
    actualMovement = -1;
    actualItem = -1;
    ++data.changes;
    if (linked.GetLength() >= 2) {
        for (int i = 0; i < data.movements.GetCount(); ++i) {
            const char* guid = data.movements[i].GUID.GetText();
            if (guid && CompareText(guid, linked.GetText(), false) == 0) {
                data.movements.Remove(i, 1);
                break;
            }
        }
    }
    return true;
}

namespace {
// The module a refresh worker may still hand its lists to.
std::atomic<Stock*> liveStock { nullptr };
std::atomic<bool> refreshing { false };
} // namespace

Stock::~Stock()
{
    Stock* self = this;
    liveStock.compare_exchange_strong(self, nullptr);
}

namespace {

// What the sign-in worker found, handed to the interface thread.
struct SignInResult {
    bool online = false;
    StockReply login = StockReply::NoAnswer;
    FetchedBaseData fetched;
};

void SayLoginFailed(StockReply login)
{
    LogMessage(LogWarning, "Please check your login data!",
        login == StockReply::NoAnswer ? "The wood-stock service did not answer." : nullptr);
}

// Interface thread: applies what the worker fetched, or says why not.
void EndSignIn(Stock& stock, SignInResult& result, bool stopped, Stock::SignIn purpose)
{
    const bool login = purpose == Stock::SignIn::Login;
    const bool openList = !login && stock.openListWhenLoaded;
    if (!login) {
        stock.signingIn = false;
        stock.openListWhenLoaded = false;
    }
    if (stopped) {
        if (login)
            LogMessage(LogWarning, "Login stopped!", "Nothing on this device was changed.");
        else
            LogMessage(LogWarning, "Loading of the base data stopped!", "The stored lists are kept.");
        return;
    }
    if (login) {
        if (!result.online)
            LogMessage(LogError, "Please check your internet connection!", nullptr);
        if (result.login != StockReply::Done) {
            SayLoginFailed(result.login);
            return;
        }
        SettingsData::SaveSettings();
        SettingsData& s = SettingsData::Get();
        LogMessage(LogInformation, "Login succeded!", SettingsData::CopyText(s.stockCamera.StockUser).GetText());
        if (stock.loginPanel)
            stock.loginPanel->Destroy(true, true);
        return;
    }
    if (!result.online) {
        // Away from the network the stored lists stay what they are.
        if (!HasBaseDataFiles(stock.data))
            LogMessage(LogError, "Missing base data!", "Please check your internet connection!");
    } else if (result.login != StockReply::Done) {
        SayLoginFailed(result.login);
        return;
    } else if (ApplyBaseData(stock.data, result.fetched)) {
        stock.FillPropertyEnums();
    }
    if (openList && stock.mainPanel && HasBaseDataFiles(stock.data))
        stock.OpenMovements();
    GetCore().ScheduleRedraw();
}

} // namespace

bool Stock::StartSignIn(SignIn purpose)
{
    if (data.folder.IsEmpty())
        return false;
    liveStock = this;
    auto result = std::make_shared<SignInResult>();
    result->fetched.stored = HasBaseDataFiles(data);
    const bool login = purpose == SignIn::Login;
    const char* text = login ? "Stock service login..." : "Loading stock base data...";
    BusyWorker::Progress progress = BusyWorker::Stoppable(Translation::Lookup(text), ProgressIconCloud);
    auto stop = progress.cancel;
    const BusyWorker::Outcome started = BusyWorker::Start(progress,
        [result, stop, login] {
            InstallCrashHandler();
            result->online = StockServer::Online();
            // The login is tried even without the cloud's answer: the
            // wood-stock service may stand elsewhere.
            if (!result->online && !login)
                return false;
            result->login = StockServer::CheckLogin(stop.get());
            if (!login && result->login == StockReply::Done)
                FetchBaseData(result->fetched, stop.get());
            return true;
        },
        [this, result, stop, purpose](bool) {
            if (liveStock.load() != this)
                return;
            EndSignIn(*this, *result, stop->load(), purpose);
        });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Another task is running!",
            login ? "Log in once it has ended." : "Open the stock movements once it has ended.");
    if (started != BusyWorker::Started)
        return false;
    if (!login)
        signingIn = true;
    return true;
}

bool Stock::StartRefreshBaseData()
{
    if (data.folder.IsEmpty())
        return false;
    if (refreshing.exchange(true))
        return true;
    liveStock = this;
    auto fetched = std::make_shared<FetchedBaseData>();
    fetched->stored = HasBaseDataFiles(data);
    auto progress = std::make_shared<ProgressEntry*>(nullptr);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    ProgressEntry::Start(progress.get(), Translation::Lookup("Refresh base data"), 1, ProgressIconDownload, 0, true, stop);
    {
        const bool started = Workers::Start([this, fetched, progress, stop] {
            InstallCrashHandler();
            if (fetched->stored || StockServer::Online())
                FetchBaseData(*fetched, stop.get());
            PostUiTask([this, fetched, progress, stop] {
                ProgressEntry::Finish(progress.get());
                refreshing = false;
                if (liveStock.load() != this)
                    return;
                if (stop->load()) {
                    LogMessage(LogWarning, "Refreshing of the base data stopped!", "The stored lists are kept.");
                    return;
                }
                int kept = 0;
                if (!ApplyBaseData(data, *fetched, &kept))
                    return;
                FillPropertyEnums();
                if (kept == 0)
                    LogMessage(LogInformation, "Refreshing of basedata is succeeded!", nullptr);
                GetCore().ScheduleRedraw();
            });
        });
        if (!started) {
            ProgressEntry::Finish(progress.get());
            refreshing = false;
            return false;
        }
    }
    return true;
}

bool Stock::RefreshBaseData()
{
    if (!::Stock::RefreshBaseData(data))
        return false;
    FillPropertyEnums();
    return true;
}

bool Stock::StartUploadMovements()
{
    if (data.folder.IsEmpty())
        return false;
    liveStock = this;
    // The worker sends from and saves its own copy: the list keeps drawing
    // from these tables, and the busy flag keeps every command off them.
    auto job = std::make_shared<StockData>(data);
    BusyWorker::Progress progress
        = BusyWorker::Stoppable(Translation::Lookup("Uploading stock movements..."), ProgressIconCloud);
    auto stop = progress.cancel;
    const BusyWorker::Outcome started = BusyWorker::Start(progress,
        [job, stop] {
            InstallCrashHandler();
            return ::Stock::UploadMovements(*job, stop.get());
        },
        [this, job](bool) {
            if (liveStock.load() != this)
                return;
            if (job->movements.GetCount() != data.movements.GetCount()) {
                actualMovement = -1;
                actualItem = -1;
            }
            // Only the movements: a base-data refresh may have landed meanwhile.
            data.movements = std::move(job->movements);
            data.changes = job->changes;
            RefreshMovementList();
            GetCore().ScheduleRedraw();
        });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Another task is running!", "Upload the movements once it has ended.");
    return started == BusyWorker::Started;
}

} // namespace Stock
