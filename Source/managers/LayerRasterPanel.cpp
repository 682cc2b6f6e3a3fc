// The raster layer panel: General, Display and Georef, and the frame and the
// display inputs the tile and WMS panels share with it.
#include "managers/LayerRasterPanel.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/String.h"
#include "layers/LayerClass.h"
#include "layers/Map.h"
#include "managers/LayerVectorPanel.h"
#include "mapview/MapView.h"
#include "raster/LayerRaster.h"
#include "gfx/symbols/Palette.h"
#include "ui/widgets/SettingInputs.h"
#include "ui/widgets/TextDisplays.h"

#include <cmath>

namespace {

constexpr int kRasterIconRight = 28;
constexpr int kRasterIconClasses = 40;
constexpr int kRasterIconStretch = 173;
constexpr int kRasterIconPopupClose = 18;
constexpr uint32_t kRasterIconRows = ControlFlag::TranslateItems;

constexpr LayerPanelTab kRasterTabs[] = {{"General", 12, 0}, {"Display", 19, 1}, {"Georef", 76, 2}};

struct RasterModeItem {
    int value;
    const char* name;
    const char* label;
};
constexpr RasterModeItem kRasterModes[] = {
    {1, "Pseudo", "Pseudo color"},
    {2, "RGB", "Red, green, blue composite"},
    {3, "RGBA", "Red, green, blue, alpha composite"},
    {4, "GRN", "Green, red, near infrared false composite"},
    {5, "Band Difference", "Difference of Spectral Channels:(C1-C2)"},
    {6, "Band Ratio", "Ratio of Spectral Channels:(C1/C2)"},
    {7, "NDSI", "Normalized Differential Spectral Index: (C1-C2)/(C1+C2)"},
    {8, "Shaded Relief", "Surface modell with hillshade"},
    {9, "Hillshade", "Shading with North-west illumination"},
    {10, "Aspect", "Downslope direction or slope azimuth"},
    {11, "Slope", "Percentage of elevation change"},
};

enum class RasterModeGroup { Single, Composite, Algebra };

RasterModeGroup GroupOfMode(int mode)
{
    if (mode >= 2 && mode <= 4)
        return RasterModeGroup::Composite;
    if (mode >= 5 && mode <= 7)
        return RasterModeGroup::Algebra;
    return RasterModeGroup::Single;
}

bool SameName(const char* a, const char* b)
{
    return CompareText(a ? a : "", b ? b : "", false) == 0;
}

Property* FindRasterProperty(Layer* layer, const char* name)
{
    for (Property* p = layer ? layer->GetProperties() : nullptr; p; p = p->next)
        if (SameName(p->name.GetText(), name))
            return p;
    return nullptr;
}

void ShowControl(Panel* in, const char* name, bool shown)
{
    if (!in)
        return;
    if (Control* c = in->FindByName(name))
        c->ChangeFlags(ControlFlag::Hidden, shown ? 0 : 1);
}

// The group's controls of the Display page, as far as the page holds them.
void ShowModeGroup(Panel* pages, RasterModeGroup group)
{
    const bool single = group == RasterModeGroup::Single;
    const bool composite = group == RasterModeGroup::Composite;
    const bool algebra = group == RasterModeGroup::Algebra;
    ShowControl(pages, "ChannelBluePanel", !algebra);
    ShowControl(pages, "ChannelGreenPanel", composite);
    ShowControl(pages, "ChannelRedPanel", composite);
    ShowControl(pages, "ChannelAlgPanel", algebra);
    ShowControl(pages, "Source Channel 2", algebra);
    ShowControl(pages, "Pseudo Palette", single || algebra);
}

// The class list: the manager forgets it when it goes.

template <class T>
T* RasterControl(LayerRaster* layer, LayerManager* manager)
{
    return new T(*manager, layer);
}

// The channel's pair of range properties.
void ChannelRange(LayerRaster* layer, int channel, Property*& lo, Property*& hi)
{
    switch (channel) {
    case SlotGreen:
        lo = &layer->GreenMin;
        hi = &layer->GreenMax;
        break;
    case SlotRed:
        lo = &layer->RedMin;
        hi = &layer->RedMax;
        break;
    case SlotInput1:
        lo = &layer->AlgMin;
        hi = &layer->AlgMax;
        break;
    default:
        lo = &layer->BlueMin;
        hi = &layer->BlueMax;
        break;
    }
}

// The stretch button and the stretch mode both recompute the stretch.
void RestretchRaster(LayerRaster* layer, LayerManager* manager)
{
    if (!layer)
        return;
    layer->ComputeStretch();
    if (manager)
        manager->RenderMap();
}

void FillRasterPalette(LayerRaster* layer, int id)
{
    Palette::GetColors(id, 256, layer->palette, false);
}

} // namespace

void LayerManager::RefreshRasterImage(Layer* layer)
{
    if (auto* raster = dynamic_cast<LayerRaster*>(layer))
        raster->ReleaseBlocks();
    RenderMap();
}

Input* AddLayerPageRow(Panel* page, Input* input, Property* property)
{
    return page->AddInput(input, 0, 1, property, true, false);
}

Panel* AddOnlineGeneralPage(LayerManager* manager, Panel* pages, LayerRaster* layer)
{
    Panel* general = pages->AddPanel(new Panel, 0, "GeneralTab", 100, true, false, false);
    AddLayerPageRow(general, new MapRenderInput, &layer->Visible);
    AddLayerPageRow(general, new Input, &layer->Name);
    AddLayerPageRow(general, new Input, &layer->ScaleMin);
    AddLayerPageRow(general, new Input, &layer->ScaleMax);
    auto* reload = new LayerManager::ReloadLayerInput(*manager, layer);
    AddLayerPageRow(general, reload, &layer->Platform);
    return general;
}

bool CloseAddOnlinePanel(Control* from)
{
    for (Control* up = from; up; up = up->parent)
        if (up->name == "AddOnlineLayerPanel") {
            if (auto* panel = dynamic_cast<Panel*>(up))
                return panel->Destroy(true, true);
            break;
        }
    return true;
}

void AddOnlineDisplayRows(LayerManager* manager, Panel* page, LayerRaster* layer)
{
    for (Property* p : {&layer->Transparency, &layer->UseTranColor, &layer->TranColor}) {
        Input* row = AddLayerPageRow(page, RasterControl<LayerManager::RasterRenderInput>(layer, manager), p);
        if (row && p == &layer->TranColor && layer->UseTranColor.GetInt() == 0)
            row->flags |= ControlFlag::Hidden;
    }
}

// The raster layer's pages; its colour modes are offered afresh each time.
class LayerManager::RasterPanel : public PropertyPanel {
public:
    using PropertyPanel::PropertyPanel;

protected:
    Layer* Accept(Layer* layer) const override { return dynamic_cast<LayerRaster*>(layer); }
    void Prepare(Layer* base) override
    {
        auto* layer = static_cast<LayerRaster*>(base);
        layer->ColorMode.items.Clear();
        for (const RasterModeItem& item : kRasterModes)
            layer->ColorMode.AddEnumItem(item.value, item.name, item.label, 0, "");
    }
    Frame FrameOf(Layer*) const override
    {
        Frame frame;
        frame.tabs = kRasterTabs;
        frame.tabCount = 3;
        frame.maxTab = 2;
        return frame;
    }
    bool BuildPages(Layer* layer, LayerPanel* outer, Panel* pages) override;
};

bool LayerManager::RasterPanel::BuildPages(Layer* base, LayerPanel* outer, Panel* pages)
{
    auto* layer = static_cast<LayerRaster*>(base);
    Panel* general = pages->AddPanel(new Panel, 0, "GeneralTab", 100, true, false, false);
    auto* visible = new MapRenderInput;
    AddLayerPageRow(general, visible, &layer->Visible);
    for (Property* p : {&layer->Name, &layer->Info, &layer->Edit, &layer->SnapSwitch, &layer->Export})
        AddLayerPageRow(general, new Input, p);
    auto* reload = new ReloadLayerInput(manager, layer);
    AddLayerPageRow(general, reload, &layer->Platform);
    AddLayerPageRow(general, new Input, &layer->ScaleMin);
    AddLayerPageRow(general, new Input, &layer->ScaleMax);
    if (layer->GetClass(0)) {
        auto* classes = RasterControl<OpenRasterClassesContent>(layer, &manager);
        general->Add(classes, kRasterIconClasses, "Classes", 1);
        classes->secondIcon = kRasterIconRight;
        classes->detailText.Set("Classes for legend");
    }
    if (Property* p = FindRasterProperty(layer, "NoDataValue")) {
        auto* noData = RasterControl<LayerRasterNoData>(layer, &manager);
        noData->everyNumber = 1;
        AddLayerPageRow(general, noData, p);
    }
    auto* meta = RasterControl<LayerRasterViewMeta>(layer, &manager);
    general->Add(meta, 0, "Metadata", 1);
    meta->secondIcon = kRasterIconRight;
    meta->detailText.Set("View raster metadata");
    for (const char* name : {"Source", "CopyRight"})
        if (Property* p = FindRasterProperty(layer, name))
            AddLayerPageRow(general, new Input, p);

    Panel* display = pages->AddPanel(new Panel, 0, "RasterColorPanel", 100, true, false, false);
    AddLayerPageRow(display, RasterControl<RasterRenderInput>(layer, &manager), &layer->ColorMode);
    struct BandRow {
        const char* name;
        Property* band;
        Property* lo;
        Property* hi;
    };
    const BandRow bands[] = {
        {"ChannelBluePanel", &layer->Blue, &layer->BlueMin, &layer->BlueMax},
        {"ChannelGreenPanel", &layer->Green, &layer->GreenMin, &layer->GreenMax},
        {"ChannelRedPanel", &layer->Red, &layer->RedMin, &layer->RedMax},
        {"ChannelAlgPanel", &layer->InputChannel1, &layer->AlgMin, &layer->AlgMax},
    };
    for (const BandRow& row : bands) {
        auto* band = RasterControl<LayerRasterBandPanel>(layer, &manager);
        display->AddPanel(band, 0, row.name, 1, true, false, true);
        band->Build(row.band, row.lo, row.hi);
    }
    for (Property* p : {&layer->InputChannel2, &layer->Transparency, &layer->UseTranColor, &layer->TranColor}) {
        Input* row = AddLayerPageRow(display, RasterControl<RasterRenderInput>(layer, &manager), p);
        if (!row) {
            return false;
        }
        if (p == &layer->TranColor && layer->UseTranColor.GetInt() == 0)
            row->flags |= ControlFlag::Hidden;
    }
    AddLayerPageRow(display, RasterControl<RasterRenderInput>(layer, &manager), &layer->PseudoPalette);
    AddLayerPageRow(display, new Input, &layer->AutoStretch);
    auto* stretch = RasterControl<RasterStretchButton>(layer, &manager);
    display->AddButton(stretch, kRasterIconStretch, "Stretch", 1, "Contrast Enhancement", 1, nullptr, 0, 1);
    AddLayerPageRow(display, RasterControl<RasterStretchMode>(layer, &manager), &layer->StretchMode);
    ShowModeGroup(pages, GroupOfMode(layer->ColorMode.GetInt()));
    ShowControl(pages, "Editable", false);
    ShowControl(pages, "Snapping", false);

    Panel* georef = pages->AddPanel(new Panel, 0, "GeoRefTab", 100, true, false, false);
    Panel* world = georef->AddPanel(new Panel, 0, "GeoRefTab", 100, true, false, false);
    for (const char* name : {"World_C", "World_F", "World_A", "World_E", "World_B", "World_D"})
        if (Property* p = FindRasterProperty(layer, name))
            AddLayerPageRow(world, RasterControl<LayerRasterWorldParameter>(layer, &manager), p);
    auto* projection = new LayerRasterProjectionAccordion(manager, layer);
    world->Add(projection, 0, "Projection", 2);
    projection->UpdateText(projection->detailText, true);
    Panel* tools = georef->AddPanel(new Panel, 0, "GeoRefToolBarPanel", 1, false, false, true);
    struct GeorefTool {
        const char* name;
        int icon;
        const char* text;
    };
    constexpr GeorefTool georefTools[] = {
        {"Load", 111, "Load World file"}, {"Save", 110, "Save World file"}, {"Reset", 82, "Reset Geo reference to original"}};
    for (int i = 0; i < 3; ++i)
        tools->AddButton(RasterControl<OpenSaveResetUpdateGeorefButton>(layer, &manager), georefTools[i].icon,
            georefTools[i].name, 1, georefTools[i].text, i, nullptr, 0, 1);

    auto* classPage = new ClassListPanel(manager, *layer, false);
    classPage->SetIdentity(0, "ClassListPanel", 100);
    manager.UseClassList(classPage);
    classPage->Rebuild();
    pages->Add(classPage, 0, nullptr, 100);
    return true;
}

bool LayerManager::OpenRasterLayer(Layer* layer, bool fromOutside)
{
    CallTrace trace("LayerManager::OpenLayer-Raster");
    RasterPanel panel(*this);
    return panel.Open(layer, fromOutside);
}

bool LayerManager::RasterRenderInput::Change()
{
    CallTrace trace("LayerManager::RasterRenderInput::Change");
    if (!layer || !property)
        return true;
    colorMode = layer->ColorMode.GetInt();
    Panel* pages = manager.Page().Pages();
    if (SameName(property->name.GetText(), "UseTranColor")) {
        if (next && SameName(next->name.GetText(), "Transparent color"))
            next->ChangeFlags(ControlFlag::Hidden, property->GetInt() != 0 ? 0 : 1);
    } else if (property->type == ValuePalette) {
        FillRasterPalette(layer, property->GetInt());
    } else if (!SameName(property->name.GetText(), "Transparency")) {
        const RasterModeGroup group = GroupOfMode(colorMode);
        ShowModeGroup(pages, group);
        if (group == RasterModeGroup::Composite) {
            if (layer->bandCount == 1 || layer->bandCount == 2) {
                if (layer->Green.GetInt() > layer->bandCount)
                    layer->Green.SetInt(1);
                if (layer->Red.GetInt() > layer->bandCount)
                    layer->Red.SetInt(1);
            }
            for (channelCounter = SlotBlue; channelCounter <= SlotRed; ++channelCounter) {
                Property* lo = nullptr;
                Property* hi = nullptr;
                ChannelRange(layer, channelCounter, lo, hi);
                RasterChannel& channel = layer->channels[channelCounter];
                channel.displayMin = 0;
                lo->SetReal(0);
                channel.displayMax = 255;
                hi->SetReal(255);
                channel.BuildLinearStretch();
            }
        } else if (group == RasterModeGroup::Algebra) {
            layer->PseudoPalette.SetInt(452);
            FillRasterPalette(layer, 452);
            const double range = colorMode == 5 ? 100 : 1;
            layer->AlgMin.SetReal(-range);
            layer->AlgMax.SetReal(range);
            RasterChannel& channel = layer->channels[SlotInput1];
            channel.displayMin = layer->AlgMin.GetReal();
            channel.displayMax = layer->AlgMax.GetReal();
            channel.BuildLinearStretch();
        } else {
            struct Preset {
                int mode, palette;
                double lo, hi;
            };
            constexpr Preset presets[] = {{8, 102, 100, 600}, {9, 100, 64, 192}, {10, 112, 0, 360}, {11, 402, 0, 30}};
            for (const Preset& preset : presets) {
                if (preset.mode != colorMode)
                    continue;
                layer->PseudoPalette.SetInt(preset.palette);
                FillRasterPalette(layer, preset.palette);
                layer->BlueMin.SetReal(preset.lo);
                layer->BlueMax.SetReal(preset.hi);
            }
            RasterChannel& channel = layer->channels[SlotBlue];
            channel.displayMin = layer->BlueMin.GetReal();
            channel.displayMax = layer->BlueMax.GetReal();
            channel.BuildLinearStretch();
        }
    }
    if (pages)
        pages->Layout();
    manager.RefreshRasterImage(layer);
    return true;
}

bool LayerManager::LayerRasterBandPanel::MainChanged()
{
    if (manager.Page().Pages())
        manager.Page().Pages()->Layout();
    manager.RefreshRasterImage(layer);
    return false;
}

bool LayerManager::LayerRasterBandPanel::Band1Changed()
{
    ApplyRangeEnd(true);
    return false;
}

bool LayerManager::LayerRasterBandPanel::Band2Changed()
{
    ApplyRangeEnd(false);
    return false;
}

void LayerManager::LayerRasterBandPanel::ApplyRangeEnd(bool minimum)
{
    if (!layer)
        return;
    const int mode = layer->ColorMode.GetInt();
    int drawn[3] = {SlotBlue, -1, -1};
    if (GroupOfMode(mode) == RasterModeGroup::Composite) {
        drawn[1] = SlotGreen;
        drawn[2] = SlotRed;
    } else if (GroupOfMode(mode) == RasterModeGroup::Algebra) {
        drawn[0] = SlotInput1;
    } else if (mode == 8) {
        drawn[1] = SlotGreen;
    }
    for (int channelIndex : drawn) {
        if (channelIndex < 0)
            continue;
        Property* lo = nullptr;
        Property* hi = nullptr;
        ChannelRange(layer, channelIndex, lo, hi);
        RasterChannel& channel = layer->channels[channelIndex];
        // A NaN compares false: refused as well.
        if (lo->GetReal() < hi->GetReal()) {
            if (minimum)
                channel.displayMin = lo->GetReal();
            else
                channel.displayMax = hi->GetReal();
        } else if (minimum) {
            lo->SetReal(channel.displayMin);
        } else {
            hi->SetReal(channel.displayMax);
        }
        channel.BuildLinearStretch();
    }
    manager.RefreshRasterImage(layer);
}

bool LayerManager::LayerRasterBandPanel::FoldChanged()
{
    if (sizeSpec != 2 || !mainProperty)
        return false;
    Panel* pages = manager.Page().Pages();
    const char* band = mainProperty->name.GetText();
    auto collapse = [pages](const char* name) {
        if (Control* c = pages ? pages->FindByName(name) : nullptr)
            c->sizeSpec = 1;
    };
    if (SameName(band, "Blue")) {
        collapse("ChannelGreenPanel");
        collapse("ChannelRedPanel");
    } else if (SameName(band, "Green")) {
        collapse("ChannelBluePanel");
        collapse("ChannelRedPanel");
    } else if (SameName(band, "Red")) {
        collapse("ChannelBluePanel");
        collapse("ChannelGreenPanel");
    }
    if (parent)
        parent->Layout();
    return false;
}

bool LayerManager::LayerRasterNoData::Change()
{
    CallTrace trace("LayerRaster::LayerRasterNoData::Change");
    if (!layer)
        return true;
    const double value = layer->NoDataValue.GetReal();
    if (value != layer->noData || std::isnan(value) || std::isnan(layer->noData)) {
        layer->noData = value;
        manager.RefreshRasterImage(layer);
    }
    return true;
}

bool LayerManager::LayerRasterViewMeta::Click(int, int)
{
    CallTrace trace("LayerRaster::LayerRasterViewMeta::Click");
    if (!layer || !manager.Host())
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "RasterMetaPanel", 100);
    panel->noScrolling = 1;
    auto* close = new CloseButton(1, 1);
    panel->AddButton(close, kRasterIconPopupClose, "Metadata", 1, "View raster metadata", 0, nullptr, 0, 1);
    layer->BuildMetadata();
    auto* reader = new TextReaderControl;
    reader->SetText(layer->metadataText.GetText() ? layer->metadataText.GetText() : "", 4);
    panel->Add(reader, 0, "RasterMetaTextReader", 100);
    if (!manager.Host()->Open(panel, ControlFlag::Popup, 20, 12, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool LayerManager::RasterStretchButton::Click(int, int)
{
    CallTrace trace("LayerRaster::RasterStretchButton::Click");
    RestretchRaster(layer, &manager);
    return false;
}

bool LayerManager::RasterStretchMode::Change()
{
    CallTrace trace("LayerRaster::RasterStretchMode::Click");
    RestretchRaster(layer, &manager);
    return false;
}

bool LayerManager::OpenRasterClassesContent::Click(int, int)
{
    if (!layer || !manager.Host())
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "RasterClasses", 100);
    panel->noScrolling = 1;
    auto* close = new CloseButton(1, 0);
    panel->AddButton(close, kRasterIconClasses, "Classes", 1, LayerNameOf(layer).GetText(), 0, nullptr, 0, 1);
    Panel* list = panel->AddPanel(new Panel, 0, "RasterClassList", 100, true, false, false);
    for (int i = 0; LayerClass* c = layer->GetClass(i); ++i) {
        auto* row = new ClassContent(manager, c, layer->geomType);
        row->SetChecked(false);
        list->Add(row, 0, nullptr, 1);
    }
    if (!manager.Host()->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

const char* WorldLoadFilter(int layerType)
{
    switch (layerType) {
    case TypeRasterTif:
        return ".tfw.wld";
    case TypeRasterJpg:
        return ".jgw.wld";
    case TypeRasterPng:
        return ".pgw.wld";
    case TypeRasterJp2:
        return ".j2w.wld";
    default:
        return ".wld";
    }
}

const char* WorldSaveExtension(int layerType)
{
    switch (layerType) {
    case TypeRasterTif:
        return ".tfw";
    case TypeRasterJpg:
        return ".jgw";
    case TypeRasterPng:
        return ".pgw";
    case TypeRasterJp2:
        return ".j2w";
    default:
        return ".wld";
    }
}
