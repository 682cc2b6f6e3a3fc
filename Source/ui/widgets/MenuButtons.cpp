// Context menu buttons, level-shaded rows and the panel demonstrations.
#include "ui/widgets/MenuButtons.h"

#include <algorithm>
#include <string>

#include "gfx/canvas/Canvas.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

constexpr int kIconErase = 163;
constexpr int kIconZoomAll = 5;
constexpr int kIconAddPart = 51;
constexpr int kIconClose = 18;
constexpr int kIconRight = 28;
constexpr int kIconLayer = 39;
constexpr int kIconNew = 69;

// A panel the tab demonstration hangs its rows on.
void AddRows(Panel& panel, const char* prefix)
{
    for (int i = 1; i <= 5; ++i) {
        Content* row = new Content;
        row->secondIcon = kIconRight;
        panel.Add(row, kIconLayer, (std::string(prefix) + std::to_string(i)).c_str(), 1);
    }
}

CloseButton* NewCloseButton(Panel& panel)
{
    CloseButton* close = new CloseButton;
    panel.AddButton(close, kIconClose, "Close", 1, "Bezarja es lebontja a szulo panelt", 0, nullptr, 0, 1);
    return close;
}

} // namespace

bool ContextMenuButton::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, ControlFlag::Pressable, 0);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int I = H * 7 / 10;
    if (menuPressed)
        c.FillRect(W - I, m, I, I, c.colorSlots[SlotButtonSelected]);
    c.DrawTextInBox(m, m + I + S, W, H - I, ShownText(secondText, flags & ControlFlag::TranslateText),
        { SlotButtonText, AlignBottomLeft, 25, TextWrap });
    int x = m;
    if (leftIcon) {
        c.DrawIcon(m, m, I, I, leftIcon, SlotButtonText, 0);
        x = m + I;
    }
    c.DrawTextInBox(x, m, W - 2 * I, I, ShownText(name, flags & ControlFlag::TranslateName),
        { SlotButtonText, AlignMiddleLeft, 44 });
    if (menuIcon)
        c.DrawIcon(W - I, m, I, I, menuIcon, SlotButtonText, 0);
    return true;
}

bool ContextMenuButton::Press(int px, int)
{
    if (px > width * 2 / 3)
        menuPressed = 1;
    return false;
}

bool ContextMenuButton::Release(int, int)
{
    menuPressed = 0;
    return false;
}

bool ContextMenuButton::OpenMenuPanel(int px, int py)
{
    Control* top = GetRoot();
    Panel* root = dynamic_cast<Panel*>(top);
    Canvas* canvas = GetCanvas(nullptr);
    if (!root || !canvas)
        return false;
    if (!SharedPopupPanel())
        SharedPopupPanel() = new Panel;
    Panel* menu = SharedPopupPanel();
    menu->framed = 1;
    if (!BuildMenu())
        return false;
    int ax = 0;
    for (const Control* c = this; c && c != root; c = c->parent)
        ax += c->x;
    const int ay = y;
    int n = 0;
    for (const Control* c = menu->firstChild; c; c = c->next)
        ++n;
    const int B = canvas->baseSize;
    const int openX = ax < root->width / 2 ? px + ax + B : px + ax - 4 * B;
    return root->Open(
        menu, ControlFlag::Popup | ControlFlag::NoDim | ControlFlag::AtStoredPosition, 4, n, openX, py + ay);
}

void MultiLevelItemContent::SetLevel(int newLevel, Canvas* canvas)
{
    level = newLevel;
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return;
    const uint32_t slot = canvas->colorSlots[SlotButtonBox];
    const int r = int((slot >> 16) & 0xFF), g = int((slot >> 8) & 0xFF), b = int(slot & 0xFF);
    const int hi = std::max({ r, g, b }), lo = std::min({ r, g, b });
    int hue = 0, saturation = 0;
    if (hi != 0 && lo != 255 && hi != lo) {
        const int d = hi - lo;
        saturation = d * 255 / hi;
        if (r == hi)
            hue = 60 * (g - b) / d;
        else if (g == hi)
            hue = 60 * (b - r) / d + 120;
        else
            hue = 60 * (r - g) / d + 240;
        if (hue < 0)
            hue += 360;
    }
    const int v = std::clamp(hi > 128 ? hi - 28 * level : hi + 28 * level, 0, 255);
    textSlot = v < 193 ? SlotButtonText : SlotContentText;
    uint8_t pixel[4] = { 0, 0, 0, 0xFF };
    HsvToRgb(pixel, hue, saturation, v);
    background = 0xFF000000u | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
}

bool PanelOpenButton::Click(int, int)
{
    if (value == 0) {
        Panel* modal = new Panel;
        modal->SetIdentity(0, "TestModalPanel", 1);
        NewCloseButton(*modal);
        Content* row = new Content;
        row->secondIcon = kIconRight;
        modal->Add(row, 0, "Teszt content", 1);
        Control* last = this;
        while (last->next)
            last = last->next;
        Panel* host = dynamic_cast<Panel*>(last);
        if (!host)
            host = dynamic_cast<Panel*>(parent);
        if (!host) {
            delete modal;
            return false;
        }
        return host->Open(modal, ControlFlag::Popup, 6, 2, 0, 0);
    }
    Control* top = GetRoot();
    Panel* left = top ? dynamic_cast<Panel*>(top->FindByName("LeftPanel")) : nullptr;
    if (!left)
        return false;
    Panel* main = new Panel;
    main->SetIdentity(0, "TestMainPanel", 100);
    NewCloseButton(*main);
    Panel* tabs = main->AddPanel(new Panel, 0, "TabButtonPanel", 1, false, false, true);
    const char* names[3] = { "Tab-1", "Tab-2", "Tab-3" };
    const int sizes[3] = { 33, 33, 34 };
    for (int i = 0; i < 3; ++i) {
        TabButton* tab = new TabButton;
        tab->owner = this;
        tabs->AddButton(tab, kIconNew, names[i], sizes[i], "", i, &selectedTab, 1, 0);
    }
    tabHost = main->AddPanel(new Panel, 0, "TabPanel", 100, false, false, true);
    Panel* one = tabHost->AddPanel(new Panel, 0, "TabPanel1", 100, true, false, false);
    AddRows(*one, "Teszt 1 / ");
    Panel* two = tabHost->AddPanel(new Panel, 0, "TabPanel2", 100, true, false, false);
    Panel* list = two->AddPanel(new Panel, 0, "TabPanel2_List", 100, true, false, false);
    AddRows(*list, "Teszt 2 / ");
    Panel* bar = two->AddPanel(new Panel, 0, "TabPanel2_Toolbar", 1, false, false, true);
    bar->AddButton(new Button, kIconErase, "1.gomb", 1, "", 0, nullptr, 0, 1);
    bar->AddButton(new Button, kIconZoomAll, "2.gomb", 1, "", 0, nullptr, 0, 1);
    bar->AddButton(new Button, kIconAddPart, "3.gomb", 1, "", 0, nullptr, 0, 1);
    Panel* three = tabHost->AddPanel(new Panel, 0, "TabPanel3", 100, true, false, false);
    AddRows(*three, "Teszt 3 / ");
    return left->Open(main, 0, 0, 0, 0, 0);
}

bool PanelOpenButton::TabButton::Click(int, int)
{
    if (!owner || !owner->tabHost)
        return false;
    owner->selectedTab = value;
    owner->tabHost->ScrollToChild(value);
    return true;
}
