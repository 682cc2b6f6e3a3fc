#include "settings/SettingsData.h"

SettingsData::SettingsRecentProj::SettingsRecentProj()
{
    Property* slots[] = {&RecentProjId1, &RecentProjId2, &RecentProjId3, &RecentProjId4,
        &RecentProjId5};
    static const char* const names[] = {"RecentProjId1", "RecentProjId2", "RecentProjId3",
        "RecentProjId4", "RecentProjId5"};
    static const char* const texts[] = {"1. Recent projection id", "2. Recent projection id",
        "3. Recent projection id", "4. Recent projection id", "5. Recent projection id"};
    for (int k = 0; k < 5; ++k)
        slots[k]->DefineInt(ValueInt, 0, names[k], texts[k], texts[k], nullptr);
}

Property& SettingsData::SettingsRecentProj::Slot(int k)
{
    switch (k) {
    case 1: return RecentProjId1;
    case 2: return RecentProjId2;
    case 3: return RecentProjId3;
    case 4: return RecentProjId4;
    default: return RecentProjId5;
    }
}

void SettingsData::SettingsRecentProj::Add(int id)
{
    if (id <= 0)
        return;
    // The oldest match decides; with no match the oldest slot is dropped.
    int found = 0;
    for (int k = 5; k >= 1 && !found; --k)
        if (Slot(k).GetInt() == id)
            found = k;
    if (found == 1)
        return;
    for (int k = found ? found : 5; k >= 2; --k)
        Slot(k).SetInt(Slot(k - 1).GetInt());
    Slot(1).SetInt(id);
}
