#pragma once

#include "foundation/Array.h"
#include "foundation/File.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "settings/Units.h"

#include <cstdint>
#include <mutex>

// One antenna of the catalogue "Projection/AntInfo.txt" of the data root.
// Offsets are in millimetres; Value1 and Value2 are kept and read by nothing.
struct AntInfo {
    String AntNumber; // the item name, and what the settings file stores
    String SortKey;
    String Label;
    double Value1 = 0;
    double Value2 = 0;
    double L1Offset = 0;
    double L2Offset = 0;
};

// Blocks hold properties chained to each other by pointer; a copy would
// point into the original.
struct SettingsBlock {
    SettingsBlock() = default;
    SettingsBlock(const SettingsBlock&) = delete;
    SettingsBlock& operator=(const SettingsBlock&) = delete;
};

// Every user setting as a Property with its type, default, texts and items.
// The one store (Get) is built on first use, blocks in the order of their
// members below, and destroyed in reverse at exit. Readers take the current
// value whenever they need it; nothing caches or notifies. A block can also be
// built on its own, holding its defaults.
class SettingsData : public SettingsBlock {
public:
    // Map drawing, snapping, file formats and report texts. The first twelve
    // are chained from NewLayerTypeEnum to DarkStyle; the report three stand
    // alone.
    class SettingsMap : public SettingsBlock {
    public:
        SettingsMap();
        Property NewLayerTypeEnum;
        Property Snapping;
        Property SmartGnssZoom;
        Property GnssLog;
        Property ExplodeDxfBlocks;
        Property CsvHasHeader;
        Property CsvExportWithAlias;
        Property CsvExportDecimalsWithComma;
        Property GoogleMapsApiKey;
        Property ShpFullSave;
        Property RotateView;
        Property DarkStyle;
        Property ReportTitle;
        Property ReportSubTitle;
        Property LogoPath;
    };

    // Units, date order, default code page and media storage: one chain from
    // HeaderUnit to DateFormat, one from CodePage to MediaFileName.
    class SettingsAttributes : public SettingsBlock {
    public:
        SettingsAttributes();
        Property HeaderUnit;
        Property MetricImperial;
        Property LengthUnit;
        Property AreaUnit;
        Property SpeedUnit;
        Property HeaderFormat;
        Property DateFormat;
        Property CodePage;
        Property MediaHeader;
        Property MediaFolder;
        Property MediaFileName;

        // The chosen codes; a code outside its part of the unit table (an
        // edited settings file) gives metre, square metre or metre per second.
        void GetUnits(UnitCodes& out) const;
        // A length in metres as number and unit text in the chosen length
        // unit, switching to km or mi above 1000 m or 5280 ft. Always true.
        bool FormatLength(double metres, String& number, String& unit) const;
        // The unit-type preset: Metric (1) sets metre, square metre and metre
        // per second, Imperial (2) foot, square foot and foot per second; any
        // other value changes nothing.
        void ApplyUnitType();
    };

    // The five most recent coordinate-system identifiers, slot 1 newest;
    // 0 is an empty slot. None chained.
    class SettingsRecentProj : public SettingsBlock {
    public:
        SettingsRecentProj();
        Property RecentProjId1;
        Property RecentProjId2;
        Property RecentProjId3;
        Property RecentProjId4;
        Property RecentProjId5;

        Property& Slot(int k); // k from 1 to 5
        // Moves id to slot 1, shifting the newer slots down; ids of 0 and
        // below are ignored.
        void Add(int id);
    };

    // Position source, fix quality limits, antenna, geoid and receiver link.
    // Chains Fix3d..Geoid and locationSourceEnum..AutoConnect.
    class SettingsExtDevices : public SettingsBlock {
    public:
        SettingsExtDevices();
        Property Fix3d;
        Property GnssSoulution;
        Property MaxPdop;
        Property MinAccuracy;
        Property SelectedAntenna;
        Property AntHeight;
        Property RodHeight;
        Property Geoid;
        Property geoidWgs;
        Property locationSourceEnum;
        Property baudRate;
        Property uartPortName;
        Property AutoConnect;
        Property NmeaLog;
        Property AntennaOffSetLeftRight;
        Property AntennaOffSetBackFront;
        Property GnssBlueToothReceiver; // bare text, no name or type

        Array<AntInfo> antennas; // sorted by SortKey
        int32_t GnssAntMode = 0; // 0 none, 1 L1 offset, 2 mean of L1 and L2
        int32_t UsbReadInterFace = -1;
        int32_t UsbReadEndPoint = -1;
        int32_t UsbWriteInterFace = -1;
        int32_t UsbWriteEndPoint = -1;

        // Reads the catalogue of the data root and rebuilds the items of
        // SelectedAntenna ("<None>" first); the value is left alone. False
        // when the file is missing or its header is wrong.
        bool LoadAntInfo();
        bool LoadAntInfo(const char* path);
        // The catalogue entry named like the selected item; null for none.
        const AntInfo* GetSelectedAntenna() const;
        // When an antenna is selected, AntHeight becomes RodHeight plus the
        // phase-centre offset that GnssAntMode names.
        void ApplyAntennaHeight();
    };

    // The NMEA input port and the RTCM output port, five settings each,
    // each set chained COMport..StopBits.
    class SettingsComPort : public SettingsBlock {
    public:
        struct PortSet {
            Property COMport;
            Property BaudRate;
            Property Parity;
            Property DataBits; // 0 seven bits, else eight
            Property StopBits;
        };
        SettingsComPort();
        PortSet input;
        PortSet output;
    };

    // Receiver board and NTRIP caster, chained BoardType..ValidityInterval.
    class SettingsNtrip : public SettingsBlock {
    public:
        SettingsNtrip();
        Property BoardType;
        Property BoardCommand;
        Property Domain;
        Property Port;
        Property UserName;
        Property Password;
        Property MountPoint;
        Property ValidityInterval;

        // BoardCommand becomes the default command of BoardType.
        void ApplyBoardType();
    };

    // The user-interface language; values are the language numbers, names
    // the base names of the language files.
    class SettingsLanguage : public SettingsBlock {
    public:
        SettingsLanguage();
        Property LangEnum;

        // Sets LangEnum from the system locale (LC_ALL, LC_MESSAGES, LANG).
        void ChooseSystemLanguage();
        // The language number of a locale: the first non-empty of the three
        // decides ("de_AT.UTF-8" gives German); an unknown one gives English.
        static int LanguageForLocale(const char* lcAll, const char* lcMessages, const char* lang);
        // The language file of the chosen item: the application folder,
        // "Lang/", the item's name, ".lang". False when no item has the value.
        bool GetLanguageFilePath(String& out) const;
    };

    // Folders, update check and cloud service. None chained.
    class SettingsApp : public SettingsBlock {
    public:
        SettingsApp();
        Property workDir;
        Property drive;
        Property lastDir;
        Property ShowAgain;
        Property desktopupdate;
        Property Appbuildnumber;
        Property CloudBaseUrl;
        Property DriveRelayUrl;
        Property CheckRefreshApp;
        Property VerifyLoginStartUp;
        Property SyncMedia;
        Property AlertEmail;
        // Software update: the maker's site (change logs, installer) and the
        // publisher's Ed25519 key the installer's signature must match.
        Property UpdateSiteUrl;
        Property UpdatePublisherKey;
        // The Google Drive folder the drive self check works in (its
        // identifier); empty: the drive's root.
        Property DriveTestFolder;
    };

    // The drawn interface: keypad, scale, voices and styles. None chained.
    class SettingsUi : public SettingsBlock {
    public:
        SettingsUi();
        Property androidInput;
        Property FPS;
        Property PixelSize;
        Property PopUpNextInput;
        Property VertexGrip;
        Property Voices;
        Property styleHeader;
        Property FrameStyle;
        Property ColorStyle;
        Property FontStyle;
        Property sftExprButtonHide;

        // Whether a status text of this level (1 warning, 2 information) is
        // spoken.
        bool ShouldSpeak(int level) const;
    };

    class SettingsRangeFinder : public SettingsBlock {
    public:
        SettingsRangeFinder();
        Property Rangefinder;
        Property BtRangeFinder;
        Property DeviceHeight;
        Property SignalHeight;
    };

    class SettingsStockCamera : public SettingsBlock {
    public:
        SettingsStockCamera();
        Property StockUser;
        Property StockPassword;
        Property StockBaseUrl;
        Property CameraType;
        Property SensorWidth;
        Property ImageDist;

        // The camera rule: a known CameraType sets its sensor width and image
        // distance; any other value leaves both as they are.
        void ApplyCameraType();
    };

    // The one store, built on first use.
    static SettingsData& Get();
    // True when setting is one of the store's own values.
    static bool Holds(const Property* setting);

    // Store-wide lock: a settings-file save holds it for the whole write.
    // Worker threads copy text settings under it, and the user-interface
    // thread stores texts that workers read under it.
    static std::recursive_mutex& GetLock();
    static String CopyText(const Property& setting);
    static void StoreText(Property& setting, const char* text);

    // The settings file "Ravolin.settings" in the data root. SaveSettings
    // writes every key to a new private file (mode 0600) and puts it in place
    // of the old one only when all of it was written; false, with the old
    // file untouched, when that fails. LoadSettings loads the antenna
    // catalogue, then takes every line it knows into the settings alone;
    // false when there is no file. ApplySettings, called after loading,
    // hands the loaded values on: the default code page, the interface
    // scale and the serial receiver link's port and rate.
    static bool SaveSettings();
    static bool LoadSettings();
    static void ApplySettings();
    // One line: a tab, the key, "=", the value's text and the line end.
    static bool WriteSetting(File& file, const char* key, const Property& property);

    // The helpers on the store's blocks.
    static void GetUnits(UnitCodes& out);
    static bool FormatLength(double metres, String& number, String& unit);
    static void AddRecentProjection(int id);

    SettingsData();

    // In construction order.
    SettingsMap map;
    SettingsAttributes attributes;
    SettingsRecentProj recentProj;
    SettingsExtDevices extDevices;
    SettingsComPort comPort;
    // Never set: the first reads as 0, the second's text as empty.
    Property ReservedLocationProperties[2];
    SettingsNtrip ntrip;
    SettingsLanguage language;
    SettingsApp app;
    SettingsUi ui;
    SettingsRangeFinder rangeFinder;
    SettingsStockCamera stockCamera;

    // The cloud login; values come from the settings file.
    Property CloudUser;
    Property CloudPassword;

    // Values of other parts that the settings file carries: the current
    // project file (empty while none is loaded) and the folder in which
    // projects are listed and created.
    String CurrentProjectPath;
    String WorkingFolder;
};

// Built-in defaults of configuration values.
inline constexpr const char* kDefaultCloudBaseUrl = "https://cloud.ravolin.example/en/api/";
// The wood-stock service; a placeholder until the service's address is configured.
inline constexpr const char* kDefaultStockBaseUrl = "https://stock.ravolin.example/hu/api/";
// The online-drive relay; a placeholder until configured.
inline constexpr const char* kDefaultDriveRelayUrl = "https://drives.ravolin.example/hu/api/";
inline constexpr const char* kDefaultAlertEmail = "sos@ravolin.example";
// The maker's site of the software update; a placeholder until configured.
inline constexpr const char* kDefaultUpdateSiteUrl = "https://www.ravolin.example/";

// Interface scale: the process-wide factor (100 / the "PixelSize" percent)
// that reading the settings sets and the "PixelSizeFactor" key keeps. The
// same value as the foundation's UiScale(), under the name the inputs use;
// SetUiScale changes it.
double PixelSizeFactor();
