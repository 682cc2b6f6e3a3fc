// Setting, password and export inputs.
#include "ui/widgets/SettingInputs.h"

#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/File.h"
#include "foundation/Property.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"

namespace {

// The peer services compare digests made with this salt.
constexpr const char* kPasswordSalt = "Quarndel Bvo.";

} // namespace

bool LangInput::Change()
{
    if (!property)
        return false;
    String item;
    property->GetEnumNameByValue(property->GetInt(), item);
    if (item.IsEmpty())
        return false;
    String path;
    path.Set(AppFolder().GetText());
    path.Append("Lang/");
    path.Append(item.GetText());
    path.Append(".lang");
    // A missing file would leave an empty dictionary: keep the old one.
    File probe;
    if (!probe.Open(path.GetText(), File::kRead, 0))
        return false;
    probe.Close();
    if (!Translation::Load(path.GetText()))
        return false;
    SettingsData::SaveSettings();
    return true;
}

String PasswordInput::Digest(const char* text)
{
    String digest;
    digest.Set(text ? text : "");
    digest.Append(kPasswordSalt);
    digest.MD5Hash();
    return digest;
}

bool PasswordInput::Change()
{
    if (!property)
        return false;
    Property& p = *property;
    const char* typed = p.GetText();
    const bool empty = !typed || !*typed;
    if (empty) {
        if (p.GetKind() == ValueKind::Text)
            p.SetText("");
        else if (p.GetKind() == ValueKind::Real)
            p.SetReal(NoRealValue);
        else
            p.SetInt(NoIntValue);
        return true;
    }
    String digest = Digest(typed);
    if (digest.IsEmpty())
        return true;
    if (p.GetKind() == ValueKind::Text) {
        p.SetText(digest.GetText());
    } else {
        // Numeric stores keep what the digest's text reads as.
        Value read;
        read.SetText(digest.GetText(), true);
        read.type = ValueString;
        if (p.GetKind() == ValueKind::Real)
            p.SetReal(read.GetReal());
        else
            p.SetInt(read.GetInt());
    }
    return true;
}

bool PixelSizeInput::Apply()
{
    Control* root = GetRoot();
    if (!root || !property)
        return false;
    const double percent = property->GetReal();
    if (percent > 0)
        SetUiScale(100.0 / percent);
    if (Canvas* canvas = root->GetCanvas(nullptr)) {
        if (PixelSizeFactor() > 0)
            canvas->SetUiMetrics(0.2 * PixelSizeFactor());
        root->Layout();
        root->Draw(nullptr);
    }
    return true;
}

bool PixelSizeInput::Change()
{
    // Once, when the finger lifts.
    if (dragging)
        return true;
    return Apply();
}

bool PixelSizeInput::Release(int, int)
{
    dragging = 0;
    return Apply();
}

bool MapRenderInput::Change()
{
    if (property && nullAsZero && property->GetInt() == NoIntValue)
        property->SetInt(0);
    if (saveProject)
        GetCore().Invoke(ShellSaveProject, 0, 0, nullptr);
    return GetCore().ScheduleRedraw();
}

bool CurrentProjectionInput::Change()
{
    if (parent && next && property) {
        if (property->GetInt() != 0)
            next->flags |= ControlFlag::Hidden;
        else
            next->flags &= ~uint32_t(ControlFlag::Hidden);
        parent->Layout();
    }
    return true;
}

bool ExportFormatInput::Change()
{
    if (!property || !parent)
        return false;
    const int code = property->GetInt();
    Control* text = parent->FindByName("TextExportPanel");
    if (!text)
        return false;
    if (code == 26 || code == 27)
        text->flags &= ~uint32_t(ControlFlag::Hidden);
    else
        text->flags |= ControlFlag::Hidden;
    Control* projection = parent->FindByName("ExportProjectionPanel");
    if (!projection)
        return false;
    if (code >= 24 && code <= 27)
        projection->flags |= ControlFlag::Hidden;
    else
        projection->flags &= ~uint32_t(ControlFlag::Hidden);
    parent->Layout();
    return true;
}
