#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

// The plain records of the timber-stock module. Field names follow the
// wood-stock service's column names: the same names serve as table columns
// and JSON members, so they are spelled here the way they are stored.
namespace Stock {

// The numbers of the five base-data kinds, shared by the local tables and the
// service requests.
enum BaseDataKind : int {
    kSpecies = 0,
    kProducts = 1,
    kStores = 3,
    kPartners = 4,
    kJobSheets = 5,
};

struct Partner {
    int32_t id = -1;
    String name;
    String country;
    String zip;
    String city;
    String street;
    String taxNumber;
    String postalCountry;
    String postalZip;
    String postalCity;
    String postalStreet;
    bool active = true;
};

// One entry of a coded list; what the auxiliary fields hold depends on the list.
struct CodeItem {
    int32_t id = 0;
    String name;
    int32_t auxInt = 0;
    double auxReal = 0;
    String auxText;
};

struct LogMeasure {
    String itemGuid;
    int32_t diameter = 0; // centimetres
    int32_t count = 0;
    double length = 0; // metres
    int32_t diameterPlace = 1; // 0 middle, 1 top end

    // Cubic metres of all logs of the measure for a forest-plan species code.
    double CalcLogVolume(int speciesCode) const;
};

// The diameter growth per metre of log length of a forest-plan species code
// for top diameters below 0.32 m, below 0.52 m and above; none for a code
// outside every range.
const double* LogTaper(int speciesCode);

// Makes a record without an identifier or times of its own: one about to
// be filled from a stored row.
struct FromStore {
};

struct MovementItem {
    MovementItem();
    explicit MovementItem(FromStore) { }

    String GUID;
    String KESZLETMOZGAS_FEJ_GUID;
    String HIVATKOZOTT_GUID;
    int32_t FAFAJTA_ID = 0;
    int32_t FATERMEKFAJTA_ID = 0;
    int32_t UJ_FAFAJTA_ID = 0;
    int32_t UJ_FATERMEKFAJTA_ID = 0;
    double MENNYISEG = 0;
    Array<LogMeasure> logs;
};

// Below the first quantity the items table cannot hold.
inline constexpr double kMaxStoredQuantity = 1e8;

struct MovementHeader {
    MovementHeader();
    explicit MovementHeader(FromStore) { }

    String GUID;
    String HIVATKOZOTT_GUID;
    int32_t KESZLETMOZGAS_KOD = 1;
    int32_t KESZLETEZESI_HELY_KOD = 0;
    String KESZLETEZESI_HELY_NEV;
    int32_t EV = 0;
    String MUVELETI_LAP_AZONOSITO;
    int32_t CEL_KESZLETEZESI_HELY_KOD = 0;
    String CEL_KESZLETEZESI_HELY_NEV;
    int32_t PARTNER_ID = 0;
    String PARTNER_NEV;
    String PARTNER_ORSZAG;
    String PARTNER_IRSZ;
    String PARTNER_TELEPULES;
    String PARTNER_UTCA;
    String RENDSZAM;
    String SZALLITOLEVEL_AZONOSITO;
    String EKAER_SZAM;
    double IDOPONT = 0;
    int32_t FELHASZNALO_KOD = 0;
    double IDOBELYEG = 0;
    Array<MovementItem> items;
    int32_t State = 0; // 0 open, 1 closed, 2 income of an outgo not closed yet
    int32_t RecType = 0; // 0 manual, 1 single logs, 2 grouped logs

    // "12.50 m3 - 3.00 űrm": cubic metres for products whose unit is "m3",
    // stacked volume for every other item.
    void QuantityText(String& out, const Array<CodeItem>& products) const;
    bool ItemsComplete() const;
    // Fills income from this outgo (change of product or transfer) and links
    // the two headers and their items.
    bool GenerateIncome(MovementHeader& income);
    // The header's members of an upload body (StockServer.cpp).
    void ToJson(String& out) const;
};

// Movement type codes.
enum MovementType : int {
    kIncome = 1,
    kAcquisition = 2,
    kSale = 3,
    kChangeOut = 4,
    kChangeIn = 5,
    kTransferOut = 6,
    kTransferIn = 7,
    kInventory = 8,
};

} // namespace Stock
