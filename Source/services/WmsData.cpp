#include "WmsData.h"

#include "RasterWms.h"
#include "ServerList.h"

Array<WMSDataItem>& WMSData::GetList()
{
    static Array<WMSDataItem> list;
    return list;
}

bool WMSData::LoadItems()
{
    Array<WMSDataItem> read;
    bool opened = ServerList::Read(
        ServerList::PathOf(".wms").GetText(), "Begin WMS Data", [&] { read.Add(WMSDataItem()); },
        [&](const String& key, const String& value) {
            WMSDataItem& item = read[read.GetCount() - 1];
            String* text = key == "Name"  ? &item.Name
                : key == "URL"            ? &item.URL
                : key == "LoginName"      ? &item.LoginName
                : key == "InfoType"       ? &item.InfoType
                : key == "LayerNames"     ? &item.LayerNames
                                          : nullptr;
            double* bound = key == "MinX" ? &item.MinX
                : key == "MinY"           ? &item.MinY
                : key == "MaxX"           ? &item.MaxX
                : key == "MaxY"           ? &item.MaxY
                                          : nullptr;
            String number(value.GetText());
            if (text)
                text->Set(value.GetText());
            else if (bound)
                number.ReadReal(*bound);
            else if (key == "Password")
                item.Password = ServerList::OpenPassword(value);
            else if (key == "EPSG")
                number.ReadInt(item.EPSG);
        });
    if (!opened)
        return false;
    GetList() = std::move(read);
    return true;
}

bool WMSData::SaveItem(RasterWMS* layer)
{
    if (!layer)
        return true;
    WMSDataItem built;
    built.Name.Set(layer->Name.GetText());
    built.URL.Set(layer->URL.GetText());
    built.LoginName.Set(layer->LoginName.GetText());
    built.Password.Set(layer->Password.GetText());
    built.EPSG = layer->EPSG.GetInt();
    built.MinX = layer->MinX.GetReal();
    built.MinY = layer->MinY.GetReal();
    built.MaxX = layer->MaxX.GetReal();
    built.MaxY = layer->MaxY.GetReal();
    built.InfoType.Set(layer->InfoType.GetText());
    built.LayerNames.Set(layer->LayerNames.GetText());
    Array<WMSDataItem>& list = GetList();
    for (WMSDataItem& item : list) {
        if (item.Name == built.Name && item.URL == built.URL) {
            item = std::move(built);
            return true;
        }
    }
    list.Add(std::move(built));
    return true;
}

bool WMSData::SaveItems()
{
    ServerList::Writer out(ServerList::PathOf(".wms").GetText());
    for (const WMSDataItem& item : GetList()) {
        out.Line("Begin WMS Data");
        out.Key("Name", item.Name.GetText());
        out.Key("URL", item.URL.GetText());
        out.Key("LoginName", item.LoginName.GetText());
        out.Password("Password", item.Password.GetText());
        out.Int("EPSG", item.EPSG);
        out.Real("MinX", item.MinX);
        out.Real("MinY", item.MinY);
        out.Real("MaxX", item.MaxX);
        out.Real("MaxY", item.MaxY);
        out.Key("InfoType", item.InfoType.GetText());
        out.Key("LayerNames", item.LayerNames.GetText());
        out.Line("End");
    }
    return Saved(out.Commit());
}
