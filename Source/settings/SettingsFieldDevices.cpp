#include "settings/SettingsData.h"

namespace {

struct CameraRow {
    int value;
    const char* name;
    double sensorWidth; // mm
    double imageDistance; // mm
};

const CameraRow kCameras[] = {
    {1, "Sony DSC-RX100", 13.2, 10.44},
    {2, "Panasonic DMC-FT4", 6.08, 4.92},
};

} // namespace

SettingsData::SettingsRangeFinder::SettingsRangeFinder()
{
    Rangefinder.DefineInt(ValueHeader, 0, "Rangefinder", "Rangefinder", "", nullptr);
    BtRangeFinder.DefineText(ValueEnumByName, "<None>", "BtRangeFinder", "Rangefinder device",
        "Select external laser range finder", nullptr);
    DeviceHeight.DefineReal(ValueReal, 1.3, "DeviceHeight", "Device height", "Device height (m)",
        nullptr);
    SignalHeight.DefineReal(ValueReal, 1.3, "SignalHeight", "Signal height", "Signal height (m)",
        nullptr);
    BtRangeFinder.FillEnum("<None>");
}

SettingsData::SettingsStockCamera::SettingsStockCamera()
{
    StockUser.DefineText(ValueString, "", "StockUser", "User", "", nullptr);
    StockPassword.DefineText(ValuePassword2, "", "StockPassword", "Password", "", nullptr);
    StockBaseUrl.DefineText(ValueString, kDefaultStockBaseUrl, "StockBaseUrl", "Address", "", nullptr);
    CameraType.DefineInt(ValueEnumByValue, 1, "CameraType", "Camera type",
        "Camera type/manufacturer", nullptr);
    SensorWidth.DefineReal(ValueReal, 13.2, "SensorWidth", "Sensor width",
        "Sensor (CCD, CMOS) with (mm)", nullptr);
    ImageDist.DefineReal(ValueReal, 10.44, "ImageDist", "Image distance", "Image distance (mm)",
        nullptr);
    for (const CameraRow& camera : kCameras)
        CameraType.AddEnumItem(camera.value, camera.name, "", 0, nullptr);
}

void SettingsData::SettingsStockCamera::ApplyCameraType()
{
    int type = CameraType.GetInt();
    for (const CameraRow& camera : kCameras) {
        if (camera.value == type) {
            SensorWidth.SetReal(camera.sensorWidth);
            ImageDist.SetReal(camera.imageDistance);
        }
    }
}
