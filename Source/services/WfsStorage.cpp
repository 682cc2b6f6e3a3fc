#include "WfsStorage.h"

#include "ServerList.h"
#include "VectorWfs.h"

Array<WFSStorageItem>& WFSStorage::GetList()
{
    static Array<WFSStorageItem> list;
    return list;
}

bool WFSStorage::Load()
{
    Array<WFSStorageItem> read;
    bool opened = ServerList::Read(
        ServerList::PathOf(".wfs").GetText(), "Begin WFS Data", [&] { read.Add(WFSStorageItem()); },
        [&](const String& key, const String& value) {
            WFSStorageItem& item = read[read.GetCount() - 1];
            if (key == "Name")
                item.Name.Set(value.GetText());
            else if (key == "URL")
                item.URL.Set(value.GetText());
            else if (key == "LoginName")
                item.LoginName.Set(value.GetText());
            else if (key == "Password")
                item.Password = ServerList::OpenPassword(value);
            else if (key == "Layer")
                item.Layer.Set(value.GetText());
            else if (key == "EPSG") {
                String number(value.GetText());
                number.ReadInt(item.EPSG);
            } else {
                double* bound = key == "MinX" ? &item.MinX
                    : key == "MinY"            ? &item.MinY
                    : key == "MaxX"            ? &item.MaxX
                    : key == "MaxY"            ? &item.MaxY
                                               : nullptr;
                if (bound) {
                    String number(value.GetText());
                    number.ReadReal(*bound);
                }
            }
        });
    if (!opened)
        return false;
    GetList() = std::move(read);
    return true;
}

bool WFSStorage::SaveItem(VectorWFS* layer)
{
    if (!layer)
        return false;
    WFSStorageItem built;
    built.Name.Set(layer->Name.GetText());
    built.URL.Set(layer->URL.GetText());
    built.LoginName.Set(layer->LoginName.GetText());
    built.Password.Set(layer->Password.GetText());
    built.Layer.Set(layer->TypeName.GetText());
    built.EPSG = layer->EPSG.GetInt();
    built.MinX = layer->MinX.GetReal();
    built.MinY = layer->MinY.GetReal();
    built.MaxX = layer->MaxX.GetReal();
    built.MaxY = layer->MaxY.GetReal();
    Array<WFSStorageItem>& list = GetList();
    for (WFSStorageItem& item : list) {
        if (item.Name == built.Name && item.URL == built.URL) {
            item = std::move(built);
            return true;
        }
    }
    list.Add(std::move(built));
    return true;
}

bool WFSStorage::Save()
{
    ServerList::Writer out(ServerList::PathOf(".wfs").GetText());
    for (const WFSStorageItem& item : GetList()) {
        out.Line("Begin WFS Data");
        out.Key("Name", item.Name.GetText());
        out.Key("URL", item.URL.GetText());
        out.Key("LoginName", item.LoginName.GetText());
        out.Password("Password", item.Password.GetText());
        out.Key("Layer", item.Layer.GetText());
        out.Int("EPSG", item.EPSG);
        out.Real("MinX", item.MinX);
        out.Real("MinY", item.MinY);
        out.Real("MaxX", item.MaxX);
        out.Real("MaxY", item.MaxY);
        out.Line("End");
    }
    return Saved(out.Commit());
}
