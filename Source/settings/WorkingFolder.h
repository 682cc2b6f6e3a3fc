#pragma once

#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"

// The working folder with a closing "/": the setting, or the data root while
// the setting is empty. The online drives keep their sign-in files here, and
// everything that looks for those files must look here too.
inline String WorkingFolder()
{
    String folder = SettingsData::CopyText(SettingsData::Get().app.workDir);
    if (folder.IsEmpty())
        return String(DataRoot().GetText());
    if (folder.GetText()[folder.GetLength() - 1] != '/')
        folder.Append("/");
    return folder;
}
