#include "TmsData.h"

#include "RasterTms.h"
#include "ServerList.h"

Array<TMSDataItem>& TMSData::GetList()
{
    static Array<TMSDataItem> list;
    return list;
}

namespace {

int32_t ReadIntOf(const String& value)
{
    String number(value.GetText());
    number.SetCursor(0);
    int n = 0;
    number.ReadInt(n);
    return n;
}

float ReadFloatOf(const String& value)
{
    String number(value.GetText());
    number.SetCursor(0);
    double d = 0;
    number.ReadReal(d);
    return static_cast<float>(d);
}

} // namespace

bool TMSData::LoadItems()
{
    Array<TMSDataItem> read;
    bool opened = ServerList::Read(
        ServerList::PathOf(".tms").GetText(), "Begin TMS Data", [&] { read.Add(TMSDataItem()); },
        [&](const String& key, const String& value) {
            TMSDataItem& item = read[read.GetCount() - 1];
            String* text = key == "Name"   ? &item.Name
                : key == "ServerName"      ? &item.ServerName
                : key == "URL"             ? &item.URL
                : key == "Domain"          ? &item.Domain
                : key == "URI"             ? &item.URI
                : key == "SubdomainName1"  ? &item.SubdomainName1
                : key == "SubdomainName2"  ? &item.SubdomainName2
                : key == "SubdomainName3"  ? &item.SubdomainName3
                                           : nullptr;
            if (text) {
                text->Set(value.GetText());
                return;
            }
            int32_t* number = key == "RasterFormat" ? &item.RasterFormat
                : key == "UseQuadKey"               ? &item.UseQuadKey
                : key == "SecureConn"               ? &item.SecureConn
                : key == "Port"                     ? &item.Port
                : key == "TranColor"                ? &item.TranColor
                                                    : nullptr;
            if (number)
                *number = ReadIntOf(value);
            else if (key == "Dx")
                item.Dx = ReadFloatOf(value);
            else if (key == "Dy")
                item.Dy = ReadFloatOf(value);
        });
    if (!opened)
        return false;
    GetList() = std::move(read);
    return true;
}

bool TMSData::SaveItem(const RasterTMS* layer)
{
    if (!layer)
        return false;
    TMSDataItem built;
    built.Name.Set(layer->Name.GetText());
    built.ServerName.Set(layer->ServerName.GetText());
    built.URL.Set(layer->TMSURL.GetText());
    built.RasterFormat = layer->TileFormatCode == RasterTMS::TileJpg ? 0 : 1;
    built.UseQuadKey = layer->UseQuadkey.GetInt();
    built.Dx = static_cast<float>(layer->Dx.GetReal());
    built.Dy = static_cast<float>(layer->Dy.GetReal());
    built.SecureConn = layer->SecureConn.GetInt();
    built.Domain.Set(layer->Domain.GetText());
    built.Port = layer->Port.GetInt();
    built.URI.Set(layer->URI.GetText());
    built.SubdomainName1.Set(layer->SubdomainName1.GetText());
    built.SubdomainName2.Set(layer->SubdomainName2.GetText());
    built.SubdomainName3.Set(layer->SubdomainName3.GetText());
    built.TranColor = layer->TranColor.GetInt();
    return SaveItem(std::move(built));
}

bool TMSData::SaveItem(TMSDataItem built)
{
    Array<TMSDataItem>& list = GetList();
    for (TMSDataItem& item : list) {
        if (item.ServerName == built.ServerName) {
            item = std::move(built);
            return true;
        }
    }
    list.Add(std::move(built));
    return true;
}

bool TMSData::SaveItems()
{
    ServerList::Writer out(ServerList::PathOf(".tms").GetText());
    for (const TMSDataItem& item : GetList()) {
        out.Line("Begin TMS Data");
        out.Key("Name", item.Name.GetText());
        out.Key("ServerName", item.ServerName.GetText());
        out.Key("URL", item.URL.GetText());
        out.Int("RasterFormat", item.RasterFormat);
        out.Int("UseQuadKey", item.UseQuadKey);
        out.Real("Dx", static_cast<double>(item.Dx));
        out.Real("Dy", static_cast<double>(item.Dy));
        out.Int("SecureConn", item.SecureConn);
        out.Key("Domain", item.Domain.GetText());
        out.Int("Port", item.Port);
        out.Key("URI", item.URI.GetText());
        out.Key("SubdomainName1", item.SubdomainName1.GetText());
        out.Key("SubdomainName2", item.SubdomainName2.GetText());
        out.Key("SubdomainName3", item.SubdomainName3.GetText());
        out.Int("TranColor", item.TranColor);
        out.Line("End");
    }
    return Saved(out.Commit());
}
