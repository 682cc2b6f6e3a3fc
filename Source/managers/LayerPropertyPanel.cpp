// The skeleton every layer property panel shares.
#include "managers/LayerPropertyPanel.h"

#include "layers/Map.h"

namespace {

constexpr int kPropertyIconHeader = 27;

} // namespace

bool LayerManager::PropertyPanel::Open(Layer* base, bool fromOutside)
{
    Layer* layer = Accept(base);
    Panel* host = manager.Host();
    if (!layer || !host)
        return false;
    Prepare(layer);
    const Frame frame = FrameOf(layer);
    LayerPageState& page = manager.layerPage;
    if (frame.maxTab >= 0 && (page.Tab() > frame.maxTab || page.Tab() < 0))
        page.SetTab(0);
    LayerPanel* outer = BuildFrame(layer, fromOutside, frame);
    Panel* pages = page.Pages();
    if (!BuildPages(layer, outer, pages) || !host->Open(outer, 0, 0, 0, 0, 0)) {
        delete outer;
        page.SetPages(nullptr);
        return false;
    }
    int shown = page.Tab();
    if (frame.maxTab < 0 && (shown < 0 || shown >= frame.tabCount))
        shown = 0;
    pages->ScrollToChild(shown);
    return true;
}

LayerManager::LayerPanel* LayerManager::PropertyPanel::BuildFrame(
    Layer* layer, bool fromOutside, const Frame& frame)
{
    auto* outer = new LayerPanel(manager, layer);
    outer->SetIdentity(0, fromOutside ? "OpenedLayerPanel-SingleFromOutSide" : "OpenedLayerPanel", 100);
    outer->noScrolling = 1;
    auto* header = new LayerCloseButton(layer);
    const String title = frame.cloudMark ? manager.MapTitle() : manager.map ? LayerNameOf(manager.map) : String();
    outer->AddButton(header, kPropertyIconHeader, LayerNameOf(layer).GetText(), 1, title.GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    Panel* strip = outer->AddPanel(new Panel, 0, "TabPanel", 1, false, false, false);
    for (int i = 0; i < frame.tabCount; ++i) {
        auto* tab = new LayerTabButton(manager);
        strip->AddButton(tab, frame.tabs[i].icon, frame.tabs[i].text, 1, "", frame.tabs[i].index,
            manager.layerPage.TabBinding(), 1, 1);
        if (frame.twoLineTabs)
            tab->twoLineName = 1;
    }
    auto* pages = new LayerPanel(manager, layer);
    if (!frame.scrollingPages)
        pages->noScrolling = 1;
    outer->AddPanel(pages, 0, nullptr, 100, true, false, true);
    manager.layerPage.SetPages(pages);
    return outer;
}
