#include "managers/LayerChcPpk.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"
#include "tools/ChcCorrection.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"
#include "ui/input/PathPanels.h"
#include "ui/widgets/SectionWidgets.h"

#include <cstring>
#include <string>

namespace {

constexpr int kChcPpkStartIcon = 80;

} // namespace

bool ChcPpkAvailable()
{
    const char* os = OsName().GetText();
    return os && std::strstr(os, "LT700") != nullptr;
}

namespace {

class ChcPpkCorrButton final : public Button {
public:
    ChcPpkCorrButton(ChcPpkSection& owner, Layer* edited) : section(owner), layer(edited) {}
    bool Click(int, int) override { return section.Start(layer); }

private:
    ChcPpkSection& section;
    Layer* layer; // not owned
};

} // namespace

void ChcPpkSection::Add(Panel* data, Layer* layer)
{
    if (!data || !dynamic_cast<LayerVector*>(layer) || !ChcPpkAvailable())
        return;
    if (file.name.IsEmpty())
        file.DefineText(ValueFilePath, "", "ChcPpkFile", "Select PPK file", "", nullptr);
    data->AddButton(new SeparatorButton, 0, "CHC PPK", 1, "", 0, nullptr, 0, 1);
    auto* input = new FileInput;
    input->filter.Set(".rvCorrHCN");
    data->AddInput(input, 0, 1, &file, false, false);
    data->AddButton(new ChcPpkCorrButton(*this, layer), kChcPpkStartIcon, "Start processing", 1,
        "Start processing CHC PPK file", 0, nullptr, 0, 1);
}

bool ChcPpkSection::Start(Layer* layer)
{
    CallTrace trace("LayerManager::ChcPpkCorrButton::Click");
    auto* vector = dynamic_cast<LayerVector*>(layer);
    const char* path = file.GetText();
    if (!vector || !path || !*path)
        return false;
    ChcCorrectionSet set(vector);
    if (!set.Read(path))
        return false;
    const int moved = set.Apply();
    if (moved <= 0) {
        LogMessage(LogWarning, "No vertex has been modified! ", nullptr);
        return false;
    }
    const std::string detail = std::to_string(moved) + " - " + Translation::Lookup("vertices");
    LogMessage(LogInformation, "CHC postproceccing is finished!", detail.c_str());
    if (!vector->Save())
        return false;
    GetCore().ScheduleRedraw();
    return true;
}
