#include "settings/SettingsData.h"

SettingsData::SettingsData()
{
    // The lock must outlive the store: made now, it is destroyed after it.
    GetLock();
    CloudUser.DefineText(ValueString, "", "CloudUser", "User", "Cloud user name", nullptr);
    CloudPassword.DefineText(ValuePassword, "", "CloudPassword", "Password", "Cloud password",
        nullptr);
}

SettingsData& SettingsData::Get()
{
    // Built on first use, so a static object of any other file that reads a
    // setting in its constructor finds the store complete, and is destroyed
    // before it.
    static SettingsData store;
    return store;
}

bool SettingsData::Holds(const Property* setting)
{
    const auto* first = reinterpret_cast<const unsigned char*>(&Get());
    const auto* at = reinterpret_cast<const unsigned char*>(setting);
    return at >= first && at < first + sizeof(SettingsData);
}

std::recursive_mutex& SettingsData::GetLock()
{
    static std::recursive_mutex lock;
    return lock;
}

String SettingsData::CopyText(const Property& setting)
{
    std::lock_guard<std::recursive_mutex> hold(GetLock());
    String copy;
    copy.Set(setting.GetText());
    return copy;
}

void SettingsData::StoreText(Property& setting, const char* text)
{
    std::lock_guard<std::recursive_mutex> hold(GetLock());
    setting.SetText(text);
}

void SettingsData::GetUnits(UnitCodes& out)
{
    Get().attributes.GetUnits(out);
}

bool SettingsData::FormatLength(double metres, String& number, String& unit)
{
    return Get().attributes.FormatLength(metres, number, unit);
}

void SettingsData::AddRecentProjection(int id)
{
    Get().recentProj.Add(id);
}
