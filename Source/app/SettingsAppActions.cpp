// What the settings panels change in the running program, on the App.
#include "app/App.h"
#include "app/Settings.h"

#include "foundation/SystemServices.h"

#include <chrono>
#include <thread>

namespace {

class AppSettingsActions final : public SettingsActions {
public:
    explicit AppSettingsActions(App& owner)
        : app(owner)
    {
    }

    bool StartGnssInput(GnssSource source, int port) override
    {
        // The input threads report to the App's receiver link, as every
        // other start does.
        return ::StartGnssInput(app.gnss, source, port, nullptr);
    }
    void CloseNtripClient() override
    {
        NtripClient& client = NtripClient::Get(app.gnss);
        if (client.IsRunning() || client.connected)
            client.Close();
    }
    bool ProbeComPort(int port) override
    {
        ComHandle handle = OpenReceiverPort(port);
        if (handle == InvalidComHandle)
            return false;
        CloseComPort(handle);
        return true;
    }
    bool InitReceiver(int port) override { return InitGnssReceiver(port); }
    bool GetSources(const char* domain, int port, Array<NtripMountPoint>& out, String& why,
        const std::atomic<bool>* stop) override
    {
        // The caster's own table first; the web service only when the caster
        // gives none.
        if (NTRIP::GetCasterSources(domain, port, out, why, stop))
            return true;
        return !(stop && stop->load()) && NTRIP::GetSources(domain, port, out, stop);
    }
    void ClearViewPosition() override
    {
        if (MapView* view = app.mainMapView) {
            view->ClearGnssPosition();
        }
    }
    void SetSnapping(bool on) override
    {
        if (app.mainMapView)
            app.mainMapView->SetSnapEnabled(on);
    }
    void RenderMapView() override
    {
        if (app.mainMapView) {
            app.mainMapView->Render(false);
            app.mainMapView->Draw(nullptr);
        }
    }
    void SetFrameStyle(int style) override
    {
        app.canvas.boxStyle = style;
        app.Draw(nullptr);
    }
    void SetColorTheme(int theme) override
    {
        app.canvas.SetTheme(theme);
        app.Draw(nullptr);
    }
    void SetFontFamily(int family) override
    {
        app.canvas.SetFont(family);
        if (app.mainMapView) {
            app.mainMapView->SetCanvasFont(family);
            app.mainMapView->Render(false);
        }
        app.Draw(nullptr);
    }
    void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    App& app;
};

} // namespace

SettingsActions* MakeAppSettingsActions(App& app)
{
    return new AppSettingsActions(app);
}
