#include "stock/StockServer.h"

#include "cloud/Cloud.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/DateTime.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "settings/SettingsData.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace Stock {

namespace {

struct Account {
    String user;
    String password; // the stored digest, sent as it is stored
    String base;
};

// Credentials travel only to an https address; plain http is allowed for the
// loopback address alone.
bool ReadAccount(Account& account)
{
    SettingsData& s = SettingsData::Get();
    account.user = SettingsData::CopyText(s.stockCamera.StockUser);
    account.password = SettingsData::CopyText(s.stockCamera.StockPassword);
    account.base = SettingsData::CopyText(s.stockCamera.StockBaseUrl);
    const char* base = account.base.GetText();
    if (IsServiceAddressAllowed(base))
        return true;
    LogMessage(LogError, "The wood-stock service address must begin with https://",
        "Plain http is allowed to this machine only, and the address may name no user.");
    return false;
}

// The leading decimal number of a value: blanks and one sign allowed, reading
// stops at the first other character, no digits give 0; saturates.
int LeadingInt(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        if (v > INT_MAX)
            v = INT_MAX + 1LL;
    }
    if (negative)
        return v > INT_MAX ? INT_MIN : int(-v);
    return v > INT_MAX ? INT_MAX : int(v);
}

// Reads a reply: "success" and "message" anywhere, and the rows of a base
// data list through onRow. False for a reply that does not count or a
// malformed token.
template <typename Visit>
bool ReadReply(const String& reply, bool& success, Visit visit)
{
    JsonReader reader;
    reader.SetText(reply.GetText());
    String name, value;
    for (;;) {
        const int token = reader.Next(name, value);
        if (token == JsonReader::kError)
            return false;
        if (token == JsonReader::kEndOfInput)
            return true;
        if (token == JsonReader::kValue) {
            if (name == "success")
                success = value == "true";
            else if (name == "message" && !value.IsEmpty())
                LogMessage(LogError, PeerText(value.GetText()).GetText(), nullptr);
        }
        visit(token, name, value, reader.GetDepth());
    }
}

// POST of a text body (without its terminator); the reply comes back as a
// text, or empty when it holds a zero byte, which no reply of the service does.
bool PostText(const String& url, const String& body, String& reply, const TransferLimit& limit)
{
    String bytes;
    bytes.Set(body.GetText());
    bytes.SetLength(bytes.GetLength());
    String raw;
    const bool sent = HttpPost(url.GetText(), bytes, raw, limit);
    const int n = raw.GetCount();
    reply.Clear();
    if (n > 0 && std::memchr(raw.GetData(), 0, size_t(n)) == nullptr) {
        std::string text(raw.GetData(), size_t(n));
        reply.Set(text.c_str());
    }
    return sent;
}

bool Usable(bool sent, const String& reply)
{
    return sent && !reply.IsEmpty() && reply.GetText()[0] == '{';
}

void AppendCredentials(String& body, const Account& account)
{
    body.Append("{\"username\":");
    body.AppendJson(account.user.GetText());
    body.Append(",\"password\":");
    body.AppendJson(account.password.GetText());
}

// The body is built in one std::string: the upload of a long movement
// appends tens of thousands of short pieces. Escapes as String::AppendJson.
void AppendJsonText(std::string& out, const char* text)
{
    out += '"';
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '/' && c != '\\')
            continue;
        out.append(run, size_t(p - run));
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: break; // other control characters are dropped
        }
    }
    out += run;
    out += '"';
}

void AppendMember(std::string& out, const char* key, const char* value, bool last = false)
{
    out += '"';
    out += key;
    out += "\": ";
    AppendJsonText(out, value);
    if (!last)
        out += ", ";
}

void AppendIntMember(std::string& out, const char* key, int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    AppendMember(out, key, buffer);
}

void AppendHeaderMembers(const MovementHeader& h, std::string& out);

const char* ActionOf(int kind)
{
    switch (kind) {
    case kSpecies: return "get_species";
    case kProducts: return "get_products";
    case kStores: return "get_stock_places";
    case kPartners: return "get_partners";
    case kJobSheets: return "get_job_sheets";
    default: return nullptr;
    }
}

} // namespace

bool StockServer::Online()
{
    return Cloud::GetUtcTime();
}

StockReply StockServer::CheckLogin(const std::atomic<bool>* cancel)
{
    Account account;
    if (!ReadAccount(account))
        return StockReply::NoAnswer;
    // Both values are percent-encoded: a "&" or "#" in them cannot change the request.
    String url(account.base.GetText());
    url.Append("login?username=");
    AppendQueryValue(url, account.user.GetText());
    url.Append("&password=");
    AppendQueryValue(url, account.password.GetText());
    String reply;
    TransferLimit limit = TransferLimits::kSmallText;
    limit.cancel = cancel;
    const bool sent = HttpGetText(url.GetText(), nullptr, nullptr, reply, limit);
    if (!Usable(sent, reply))
        return StockReply::NoAnswer;
    bool success = false;
    if (!ReadReply(reply, success, [](int, const String&, const String&, int) { }))
        return StockReply::Damaged;
    return success ? StockReply::Done : StockReply::Refused;
}

StockReply StockServer::GetBaseData(Table& table, int kind, const std::atomic<bool>* cancel)
{
    table.FreeRecords();
    Record record;
    table.Populate(record);
    const char* action = ActionOf(kind);
    Account account;
    if (!action || !ReadAccount(account))
        return StockReply::NoAnswer;
    String body;
    AppendCredentials(body, account);
    body.Append("}");
    String url(account.base.GetText());
    url.Append(action);
    String reply;
    TransferLimit limit = TransferLimits::kCloudReply;
    limit.cancel = cancel;
    const bool sent = PostText(url, body, reply, limit);
    if (!Usable(sent, reply))
        return StockReply::NoAnswer;

    const int idColumn = 0, nameColumn = 1;
    auto column = [&table](const char* name) { return table.FindField(name); };
    const int auxInt = column("auxINt"), auxStr = column("auxStr"), active = column("AKTIV");
    static const char* const kPartnerTexts[] = {"ORSZAG", "IRANYITOSZAM", "TELEPULES", "UTCA", "ADOSZAM",
        "POSTA_ORSZAG", "POSTA_IRANYITOSZAM", "POSTA_TELEPULES", "POSTA_UTCA"};
    bool listOpen = false;
    bool appendFailed = false;
    record.Clear();
    auto setInt = [&record](int index, const String& value) {
        if (index >= 0 && index < record.GetCount())
            record.values[index].SetInt(LeadingInt(value.GetText()));
    };
    auto setText = [&record](int index, const String& value) {
        if (index >= 0 && index < record.GetCount())
            record.values[index].SetText(value.GetText());
    };
    bool success = true;
    const bool read = ReadReply(reply, success, [&](int token, const String& name, const String& value, int depth) {
        if (appendFailed)
            return;
        if (token == JsonReader::kNamedStart && !listOpen) {
            listOpen = name == "species" || name == "products" || name == "partners" || name == "stockPlaces"
                || name == "jobSheets";
            return;
        }
        if (!listOpen)
            return;
        if (token == JsonReader::kValue && depth == 3) {
            if (name == "ID" || name == "KOD")
                setInt(idColumn, value);
            else if (name == "NEV" || name == "AZONOSITO")
                setText(nameColumn, value);
            else if (kind == kSpecies && name == "ERDOTERVI_KOD")
                setInt(auxInt, value);
            else if (kind == kProducts && name == "MERTEKEGYSEG")
                setText(auxStr, value);
            else if (kind == kJobSheets && name == "KESZLETEZESI_HELY_NEV")
                setText(auxStr, value);
            else if (kind == kJobSheets && name == "EV")
                setInt(auxInt, value);
            else if (kind == kPartners && name == "AKTIV")
                setInt(active, value);
            else if (kind == kPartners) {
                for (const char* key : kPartnerTexts)
                    if (name == key)
                        setText(column(key), value);
            }
        } else if (token == JsonReader::kEnd && depth == 2) {
            if (!table.AddRecord(record, WriteLoad))
                appendFailed = true;
            record.Clear();
        } else if (token == JsonReader::kEnd && depth == 1) {
            listOpen = false;
        }
    });
    if (!read || appendFailed)
        return StockReply::Damaged;
    return success ? StockReply::Done : StockReply::Refused;
}

StockReply StockServer::Commit(const String& body, const std::atomic<bool>* cancel)
{
    if (CheckLogin(cancel) != StockReply::Done)
        return StockReply::SignInRefused;
    Account account;
    if (!ReadAccount(account))
        return StockReply::NoAnswer;
    String url(account.base.GetText());
    url.Append("record_stock_movement");
    String reply;
    const bool sent = PostText(url, body, reply, TransferLimits::kSmallText);
    if (!Usable(sent, reply))
        return StockReply::NoAnswer;
    bool success = false;
    if (!ReadReply(reply, success, [](int, const String&, const String&, int) { }))
        return StockReply::Damaged;
    return success ? StockReply::Done : StockReply::Refused;
}

void MovementHeader::ToJson(String& out) const
{
    std::string members;
    AppendHeaderMembers(*this, members);
    out.Append(members.c_str());
}

namespace {

void AppendHeaderMembers(const MovementHeader& h, std::string& out)
{
    AppendMember(out, "GUID", h.GUID.GetText());
    AppendMember(out, "HIVATKOZOTT_GUID", h.HIVATKOZOTT_GUID.GetText());
    AppendIntMember(out, "KESZLETMOZGAS_KOD", h.KESZLETMOZGAS_KOD);
    AppendIntMember(out, "KESZLETEZESI_HELY_KOD", h.KESZLETEZESI_HELY_KOD);
    AppendMember(out, "KESZLETEZESI_HELY_NEV", h.KESZLETEZESI_HELY_NEV.GetText());
    AppendIntMember(out, "EV", h.EV);
    AppendMember(out, "MUVELETI_LAP_AZONOSITO", h.MUVELETI_LAP_AZONOSITO.GetText());
    AppendIntMember(out, "CEL_KESZLETEZESI_HELY_KOD", h.CEL_KESZLETEZESI_HELY_KOD);
    AppendMember(out, "CEL_KESZLETEZESI_HELY_NEV", h.CEL_KESZLETEZESI_HELY_NEV.GetText());
    AppendIntMember(out, "PARTNER_ID", h.PARTNER_ID);
    AppendMember(out, "PARTNER_NEV", h.PARTNER_NEV.GetText());
    AppendMember(out, "PARTNER_ORSZAG", h.PARTNER_ORSZAG.GetText());
    AppendMember(out, "PARTNER_IRSZ", h.PARTNER_IRSZ.GetText());
    AppendMember(out, "PARTNER_TELEPULES", h.PARTNER_TELEPULES.GetText());
    AppendMember(out, "PARTNER_UTCA", h.PARTNER_UTCA.GetText());
    AppendMember(out, "RENDSZAM", h.RENDSZAM.GetText());
    AppendMember(out, "SZALLITOLEVEL_AZONOSITO", h.SZALLITOLEVEL_AZONOSITO.GetText());
    AppendMember(out, "EKAER_SZAM", h.EKAER_SZAM.GetText());
    String date, time;
    if (h.IDOPONT != NoTime) {
        FormatDateTime(h.IDOPONT, date, 2, DateOrder(), DateSeparator());
        String full;
        FormatDateTime(h.IDOPONT, full, 3, DateOrder(), DateSeparator());
        const int blank = full.Find(' ');
        if (blank >= 0) {
            time.Set(full.GetText() + blank + 1);
            time.Truncate(8);
        }
    }
    AppendMember(out, "DATUM", date.GetText());
    AppendMember(out, "IDO", time.GetText(), true);
}

} // namespace

bool Movements2Json(const StockData& data, String& out, int index)
{
    if (index < 0 || index >= data.movements.GetCount())
        return false;
    const MovementHeader& h = data.movements[index];
    if (h.State != 1)
        return false;
    Account account;
    SettingsData& s = SettingsData::Get();
    account.user = SettingsData::CopyText(s.stockCamera.StockUser);
    account.password = SettingsData::CopyText(s.stockCamera.StockPassword);
    std::string body;
    body.reserve(size_t(h.items.GetCount()) * 200 + 1024);
    body += "{\"username\":";
    AppendJsonText(body, account.user.GetText());
    body += ",\"password\":";
    AppendJsonText(body, account.password.GetText());
    body += ",\"stockMovement\":{";
    AppendHeaderMembers(h, body);
    body += "},\"stockMovementItems\":[";
    char number[40];
    for (int i = 0; i < h.items.GetCount(); ++i) {
        const MovementItem& item = h.items[i];
        if (i > 0)
            body += ',';
        body += '{';
        AppendMember(body, "GUID", item.GUID.GetText());
        AppendMember(body, "KESZLETMOZGAS_FEJ_GUID", item.KESZLETMOZGAS_FEJ_GUID.GetText());
        AppendMember(body, "HIVATKOZOTT_GUID", item.HIVATKOZOTT_GUID.GetText());
        AppendIntMember(body, "FAFAJTA_ID", item.FAFAJTA_ID);
        AppendIntMember(body, "FATERMEKFAJTA_ID", item.FATERMEKFAJTA_ID);
        std::snprintf(number, sizeof number, "%.12g", item.MENNYISEG);
        AppendMember(body, "MENNYISEG", number, true);
        body += '}';
    }
    body += "]}";
    out.Set(body.c_str());
    return true;
}

} // namespace Stock
