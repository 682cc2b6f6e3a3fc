#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "gnss/GnssInput.h"
#include "gnss/Ntrip.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/input/PathPanels.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/widgets/SettingInputs.h"

#include <atomic>

class GNSS;
class Map;
class MapView;

// What the settings panels change in the running program beyond the settings
// store: the input threads, the NTRIP client, the COM ports, the canvases and
// the main map view. The App gives the real one (MakeAppSettingsActions),
// tests a recording fake.
class SettingsActions {
public:
    virtual ~SettingsActions() = default;
    // Starts an input thread of the connection the receiver state just began.
    virtual bool StartGnssInput(GnssSource source, int port) = 0;
    virtual void CloseNtripClient() = 0;
    // Opens and closes the port at once: true when it could be opened.
    virtual bool ProbeComPort(int port) = 0;
    virtual bool InitReceiver(int port) = 0;
    // The caster's mount points; false with why set when there are none.
    // Runs on a worker: a set stop ends the wait for the caster.
    virtual bool GetSources(
        const char* domain, int port, Array<NtripMountPoint>& out, String& why, const std::atomic<bool>* stop)
        = 0;
    // The main map view: its GNSS position back to (0, 0, 0) without
    // following, its vertex snapping, a render and draw.
    virtual void ClearViewPosition() = 0;
    virtual void SetSnapping(bool on) = 0;
    virtual void RenderMapView() = 0;
    // The application's canvas: box style, colour theme; fonts of both
    // canvases. Each draws the application afterwards.
    virtual void SetFrameStyle(int style) = 0;
    virtual void SetColorTheme(int theme) = 0;
    virtual void SetFontFamily(int family) = 0;
    // The pause of the inactive sources; tests do not wait.
    virtual void Pause(int ms) = 0;
};

// The map API key state that the tile layers read: 0 untested (also after a
// failed request), 1 valid, 2 refused; and the service's last refusal.
std::atomic<int>& MapApiKeyState();
String GetMapApiKeyRefusal();
// The range finder's connection, read by the point survey.
std::atomic<bool>& RangeFinderConnected();

// The settings user interface: the main settings menu, its sub-panels and the
// GNSS panel. One per run, owned by the App; the panels belong to the control
// tree once opened.
class Settings {
public:
    Settings(GNSS* gnssState, Map* documentMap, SettingsActions* programActions);

    class SettingsSubPanel final : public Panel {
    public:
        bool Close(bool redraw, bool relayout) override;
        Settings* owner = nullptr;
    };
    class SettingsContent final : public Content {
    public:
        bool Click(int x, int y) override;
        Settings* owner = nullptr;
    };
    class GnssSubPanelTabButton final : public Button {
    public:
        bool Click(int x, int y) override;
        Settings* owner = nullptr;
    };

    // The inputs that act at once.
    class MetricImperialInput final : public Input {
    public:
        bool Change() override;
    };
    class MapSnappingInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class MapFPSInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class WorkDirInput final : public Input {
    public:
        bool Change() override;
    };
    class GnssLogInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class GoogleMapsApikeyInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class FrameStyleInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class ColorStyleInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class FontStyleInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class SettingsLangInput final : public LangInput {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class CodePageInput final : public Input {
    public:
        bool Change() override;
    };
    class DateFormatInput final : public Input {
    public:
        bool Change() override;
    };
    class GeoidFileInput final : public FileInput {
    public:
        bool Change() override;
    };
    class BtRangeFinderInput final : public Input {
    public:
        bool Click(int x, int y) override;
        bool Change() override;
        String remembered;
    };
    class DeleteCacheButton final : public Button {
    public:
        class DeleteCacheConfirmPanel final : public ConfirmPanel {
        public:
            bool PressOk() override;
            // Thread body: deletes the folders of the tile cache.
            static void DeleteWorker(String cacheFolder);
            Settings* owner = nullptr;
        };
        bool Click(int x, int y) override;
    };

    // The location source and the receiver link.
    class LocationSourceInput final : public Input {
    public:
        bool Click(int x, int y) override;
        bool Change() override;
        Settings* owner = nullptr;
        int remembered = -1;
    };
    class NtripBoardTypeInput final : public Input {
    public:
        bool Change() override;
    };
    class SkyplotButton final : public Button {
    public:
        bool Click(int x, int y) override;
        Settings* owner = nullptr;
    };
    class WinComButton final : public Button {
    public:
        bool Click(int x, int y) override;
        Settings* owner = nullptr;
    };
    class AntennaOffsetInput final : public Input {
    public:
        bool Draw(Canvas* canvas) override;
        // The icon for the bound offset's sign.
        int OffsetIcon() const;
        bool xAxis = true;
    };

    // NTRIP.
    class NtripDomainInput final : public Input {
    public:
        bool Change() override;
        Settings* owner = nullptr;
    };
    class MountPointInput final : public Input {
    public:
        bool Click(int x, int y) override;
        Settings* owner = nullptr;
    };
    class MountPointSelectPanel final : public Panel {
    public:
        // Built from the caster's answer: why says what an empty list lacks.
        MountPointSelectPanel(Settings* settings, Array<NtripMountPoint> list, const String& why);
        class MountPointListButton final : public Button {
        public:
            bool Click(int x, int y) override;
            MountPointSelectPanel* panel = nullptr;
        };
        class DetailsButton final : public Button {
        public:
            bool Click(int x, int y) override;
            MountPointSelectPanel* panel = nullptr;
        };
        class SelectButton final : public Button {
        public:
            bool Click(int x, int y) override;
            MountPointSelectPanel* panel = nullptr;
        };
        // One line per field of the selected entry; empty without one.
        String DetailsText() const;

        Settings* owner = nullptr;
        int selected = -1;
        Array<NtripMountPoint> entries;
    };

    bool Open(Panel* host);
    bool OpenSettingsMap();
    bool OpenSettingsAttributes(Panel* host);
    bool OpenSettingsProjection();
    bool OpenSettingsGnss(Panel* host, int ignored, int scrollRow);
    bool OpenSettingsExtDevices();
    bool OpenSettingsSystem();
    bool OpenSettingsUI();

    bool ToggleLocationSource(int source, Panel* host);
    static bool ResetBluetoothDeviceLists(int list);
    // Body of the port-search thread.
    void FindNextComPortAsync();
    // Deletes every folder of the cache folder (never following a link);
    // true when there was at least one and every deletion succeeded.
    static bool DeleteCacheFolders(const char* cacheFolder);
    // The key test's request address and its handling of the answer: the
    // service is asked on the busy worker, the answer taken on the
    // interface thread.
    String MakeKeyTestUrl(const char* key) const;
    void TestMapApiKey(const char* key);
    void TakeMapApiKeyAnswer(const String& answer);

    int selectedGnssTab = 0;
    Panel* hostPanel = nullptr;
    Panel* gnssTabPanel = nullptr;
    Map* map = nullptr;
    GNSS* gnss = nullptr;
    SettingsActions* actions = nullptr;
    // Scheme and host of the static-map service; tests point it at loopback.
    String keyTestBase {KeyTestSite()};
    // A site with an authority of its own for every later settings object
    // (https only: the address carries the key).
    static void SetKeyTestSite(const char* site);

private:
    static String KeyTestSite();
    SettingsSubPanel* NewSubPanel(const char* panelName, const char* title, int closeOption);
    bool OpenSubPanel(SettingsSubPanel* panel, Panel* host);
    void AddRow(Panel* rows, Input* input, Property& property, bool translate = true);
    void AddSeparator(Panel* rows, const char* text);
    bool StartPortSearch();
};

// The real actions on the App's views and the program's threads.
class App;
SettingsActions* MakeAppSettingsActions(App& app);
