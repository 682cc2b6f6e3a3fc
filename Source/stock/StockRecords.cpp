#include "stock/StockRecords.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"

#include <cmath>
#include <cstdio>

namespace Stock {

namespace {

struct TaperRange {
    int16_t first;
    int16_t last;
    int8_t taper; // index into kTapers
};

// Diameter growth per metre of length for thin, middle and thick logs.
constexpr double kTapers[8][3] = {
    {0.008351577, 0.011017107, 0.013417561},
    {0.008540053, 0.013006941, 0.016198404},
    {0.009411896, 0.010800852, 0.017598356},
    {0.00780295, 0.011591965, 0.014882805},
    {0.010164587, 0.016683706, 0.018899125},
    {0.009711166, 0.013798823, 0.019287328},
    {0.008601327, 0.011475939, 0.013278903},
    {0.009185679, 0.014319968, 0.019477238},
};

// Forest-plan species codes of each taper triple, ascending.
constexpr TaperRange kTaperCodes[] = {
    {111, 113, 0}, {121, 121, 0}, {181, 186, 0}, {189, 189, 0},
    {211, 211, 1},
    {311, 311, 2}, {319, 319, 2},
    {411, 411, 3}, {419, 419, 3},
    {511, 518, 4}, {521, 527, 4}, {529, 529, 4}, {599, 599, 4},
    {611, 616, 3}, {619, 619, 3}, {621, 625, 3}, {631, 634, 3}, {641, 643, 3},
    {651, 658, 3}, {661, 667, 3}, {671, 673, 3}, {681, 689, 3},
    {711, 719, 5}, {721, 729, 5}, {731, 739, 5}, {741, 755, 5}, {761, 763, 5},
    {765, 765, 5}, {799, 799, 5},
    {801, 807, 6}, {809, 809, 6}, {811, 815, 6}, {819, 819, 6}, {821, 823, 6},
    {831, 833, 6}, {841, 842, 6}, {881, 883, 6},
    {911, 924, 7}, {931, 937, 7}, {941, 943, 7}, {945, 945, 7}, {951, 953, 7},
    {961, 967, 7}, {969, 969, 7}, {971, 972, 7}, {981, 987, 7}, {989, 989, 7},
};

int CurrentYear()
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    SplitTime(GetNowTime(), year, month, day, hour, minute, seconds);
    return year;
}

const CodeItem* FindCode(const Array<CodeItem>& list, int id)
{
    for (const CodeItem& c : list)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

const double* LogTaper(int code)
{
    for (const TaperRange& r : kTaperCodes) {
        if (code < r.first)
            return nullptr;
        if (code <= r.last)
            return kTapers[int(r.taper)];
    }
    return nullptr;
}

double LogMeasure::CalcLogVolume(int speciesCode) const
{
    if (speciesCode == 0 || diameter < 1 || !(length > 0))
        return 0;
    const double* taper = LogTaper(speciesCode);
    if (!taper)
        return 0;
    const double d = diameter / 100.0;
    const double L = length;
    double v = 0;
    if (diameterPlace == 1) {
        const double t = d < 0.32 ? taper[0] : d < 0.52 ? taper[1] : taper[2];
        const double D = d + t * L;
        v = (M_PI * D * D / 8 + M_PI * d * d / 8) * L;
        v = std::floor(v / 0.01 + 0.5) * 0.01;
    } else if (diameterPlace == 0) {
        v = M_PI * d * d / 4 * L;
    } else {
        return 0;
    }
    return count * v;
}

MovementItem::MovementItem()
{
    NewGuid(GUID);
}

MovementHeader::MovementHeader()
{
    NewGuid(GUID);
    EV = CurrentYear();
    IDOPONT = GetNowTime();
    IDOBELYEG = IDOPONT;
}

void MovementHeader::QuantityText(String& out, const Array<CodeItem>& products) const
{
    double cubic = 0;
    double stacked = 0;
    for (const MovementItem& item : items) {
        const CodeItem* product = FindCode(products, item.FATERMEKFAJTA_ID);
        if (product && product->auxText == "m3")
            cubic += item.MENNYISEG;
        else
            stacked += item.MENNYISEG;
    }
    out.Clear();
    char buffer[64];
    if (cubic > 0) {
        std::snprintf(buffer, sizeof buffer, "%.2f m3", cubic);
        out.Append(buffer);
        if (stacked > 0)
            out.Append(" - ");
    }
    if (stacked > 0) {
        std::snprintf(buffer, sizeof buffer, "%.2f \xC5\xB1rm", stacked);
        out.Append(buffer);
    }
}

bool MovementHeader::ItemsComplete() const
{
    if (items.GetCount() == 0)
        return false;
    for (const MovementItem& item : items) {
        // The items table keeps a quantity in 12 characters with 3
        // decimals: a larger one (or an infinite one) would be stored as
        // another number.
        if (!(item.MENNYISEG > 0) || !(item.MENNYISEG < kMaxStoredQuantity) || item.FAFAJTA_ID == 0
            || item.FATERMEKFAJTA_ID == 0)
            return false;
        if (KESZLETMOZGAS_KOD == kChangeOut && (item.UJ_FAFAJTA_ID == 0 || item.UJ_FATERMEKFAJTA_ID == 0))
            return false;
    }
    return true;
}

bool MovementHeader::GenerateIncome(MovementHeader& income)
{
    income.State = State == 1 ? 1 : 2;
    const int type = KESZLETMOZGAS_KOD;
    if (type != kChangeOut && type != kTransferOut)
        return false;
    HIVATKOZOTT_GUID = income.GUID;
    income.HIVATKOZOTT_GUID = GUID;
    if (type == kChangeOut) {
        income.KESZLETMOZGAS_KOD = kChangeIn;
        income.KESZLETEZESI_HELY_KOD = KESZLETEZESI_HELY_KOD;
    } else {
        income.KESZLETMOZGAS_KOD = kTransferIn;
        income.KESZLETEZESI_HELY_KOD = CEL_KESZLETEZESI_HELY_KOD;
        income.RENDSZAM = RENDSZAM;
        income.SZALLITOLEVEL_AZONOSITO = SZALLITOLEVEL_AZONOSITO;
        income.EKAER_SZAM = EKAER_SZAM;
        income.IDOPONT = IDOPONT;
    }
    income.EV = EV;
    income.FELHASZNALO_KOD = FELHASZNALO_KOD;
    income.IDOBELYEG = GetNowTime();
    income.items.Clear();
    for (MovementItem& out : items) {
        MovementItem item;
        item.KESZLETMOZGAS_FEJ_GUID = income.GUID;
        item.HIVATKOZOTT_GUID = out.GUID;
        if (type == kChangeOut) {
            item.FAFAJTA_ID = out.UJ_FAFAJTA_ID;
            item.FATERMEKFAJTA_ID = out.UJ_FATERMEKFAJTA_ID;
        } else {
            item.FAFAJTA_ID = out.FAFAJTA_ID;
            item.FATERMEKFAJTA_ID = out.FATERMEKFAJTA_ID;
        }
        item.MENNYISEG = out.MENNYISEG;
        String guid = item.GUID;
        if (!income.items.Add(std::move(item)))
            return false;
        out.HIVATKOZOTT_GUID = guid;
    }
    return true;
}

} // namespace Stock
