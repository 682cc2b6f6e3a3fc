#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"

SettingsData::SettingsApp::SettingsApp()
{
    workDir.DefineText(ValueFolderPath, "", "workDir", "Working folder", "Working folder", nullptr);
    drive.DefineText(ValueEnumByName, "", "drive", "Drive", "Current drive", nullptr);
    lastDir.DefineText(ValueEnumByName, "", "lastDir", "LastDir", "Last dir in file selector",
        nullptr);
    ShowAgain.DefineInt(ValueBool, 1, "ShowAgain", "Remind me later", "", nullptr);
    desktopupdate.DefineInt(ValueBool, 1, "desktopupdate", "Software update",
        "Show update notifications", nullptr);
    Appbuildnumber.DefineText(ValueString, GetBuildDate(true), "Appbuildnumber",
        "Software build number", "Software build number", nullptr);
    CloudBaseUrl.DefineText(ValueString, kDefaultCloudBaseUrl, "CloudBaseUrl", "Cloud URL",
        "Cloud service URL", nullptr);
    DriveRelayUrl.DefineText(ValueString, kDefaultDriveRelayUrl, "DriveRelayUrl", "Drive relay URL",
        "Address of the online-drive relay", nullptr);
    CheckRefreshApp.DefineInt(ValueBool, 1, "CheckRefreshApp", "Check for updates on start up", "",
        nullptr);
    VerifyLoginStartUp.DefineInt(ValueBool, 0, "VerifyLoginStartUp",
        "Verify cloud login on start up", "", nullptr);
    SyncMedia.DefineInt(ValueBool, 0, "SyncMedia", "Upload media files",
        "Upload cloud layer's media files", nullptr);
    AlertEmail.DefineText(ValueString, kDefaultAlertEmail, "AlertEmail", "SOS email",
        "SOS email address", nullptr);
    // Software update: no built-in publisher key, so none is trusted until set.
    UpdateSiteUrl.DefineText(ValueString, kDefaultUpdateSiteUrl, "UpdateSiteUrl", "Update site",
        "Web site of the software updates", nullptr);
    UpdatePublisherKey.DefineText(ValueString, "", "UpdatePublisherKey", "Update publisher key",
        "Ed25519 public key that signs the installer", nullptr);
    DriveTestFolder.DefineText(ValueString, "", "DriveTestFolder", "Drive test folder",
        "Google Drive folder of the drive self check", nullptr);
}
