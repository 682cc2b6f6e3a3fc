// The basal area panels: the measurement list, the measurement panel with
// its photo list, species bar and buttons, the stand point editor, capture,
// camera constants and the recognition command.
#include "forestry/Basal.h"

#include "forestry/ForestryPanelKit.h"
#include "forestry/PhotoMapView.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "raster/LayerRaster.h"
#include "settings/SettingsData.h"
#include "tables/DocumentPanel.h"
#include "gfx/canvas/Canvas.h"
#include "ui/input/InputManager.h"
#include "ui/widgets/ContentRows.h"
#include "ui/widgets/GridPanels.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kBasalKeyPhotoTaken = 1001;
constexpr int kBasalKeyPhotoList = 1002;

std::string BasalMeasureName(const BasalMeasure& m)
{
    return std::to_string(m.year) + "/" + std::to_string(m.serial);
}

std::string BasalFileName(const char* path)
{
    const std::string p(path ? path : "");
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

Panel* Basal::TopPanel()
{
    if (measurePanel)
        return measurePanel;
    return listPanel;
}

// ---- the measurement list

Basal::SelectBasalPanel::~SelectBasalPanel()
{
    if (basal && basal->listPanel == this) {
        basal->listPanel = nullptr;
        basal->basalListPanel = nullptr;
    }
}

bool Basal::OpenBasalList(Panel* parent, const char* caption)
{
    CallTrace trace("Basal::OpenBasalList");
    if (!parent)
        return false;
    currentIndex = -1;
    if (listPanel)
        listPanel->Forget();
    listPanel = nullptr;
    basalListPanel = nullptr;
    if (!GetParcelId(parcelId))
        parcelId.Clear();
    auto* panel = new SelectBasalPanel(this);
    panel->SetIdentity(0, "SelectBasalPanel", 100);
    panel->vertical = 1;
    Load();
    bool openAtOnce = measures.size() == 1;
    if (measures.empty())
        openAtOnce = NewBasal();
    forestry_kit::AddListHeader(panel, "Basal area measurements", caption ? caption : "");
    listPanel = panel;
    if (!BuildBasalList()) {
        listPanel = nullptr;
        delete panel;
        return false;
    }
    Panel* bar = panel->AddPanel(new Panel, 0, "BasalListToolBarPanel", 1, false, false, false);
    auto* add = new NewBasalButton(this);
    bar->AddButton(add, 69, "New measurement", 100, nullptr, 0, nullptr, 0, 1);
    if (!parent->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        listPanel = nullptr;
        basalListPanel = nullptr;
        delete panel;
        return false;
    }
    if (openAtOnce && basalListPanel && basalListPanel->firstChild)
        basalListPanel->firstChild->Click(1, 1);
    return true;
}

bool Basal::BuildBasalList()
{
    if (!listPanel)
        return false;
    if (!forestry_kit::RenewRows(listPanel, basalListPanel, "BasalListPanel"))
        return false;
    for (size_t i = 0; i < measures.size(); ++i) {
        measures[i].SetStat();
        auto* row = new BasalContent(this, int(i));
        row->secondIcon = 28;
        basalListPanel->Add(row, 0, nullptr, 1);
    }
    forestry_kit::ShowRows(listPanel);
    return true;
}

bool Basal::BasalContent::Draw(Canvas* canvas)
{
    if (basal && index >= 0 && size_t(index) < basal->measures.size()) {
        const BasalMeasure& m = basal->measures[size_t(index)];
        name.Set(BasalMeasureName(m).c_str());
        detailText.Clear();
        detailText.AppendReal(m.CalcBasalArea(nullptr), 2, true);
        detailText.Append(" ");
        detailText.Append(Translation::Lookup("m\xC2\xB2/ha"));
        flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    }
    return Content::Draw(canvas);
}

bool Basal::BasalContent::Click(int, int)
{
    CallTrace trace("Basal::BasalContent::Click");
    if (!basal || index < 0 || size_t(index) >= basal->measures.size())
        return false;
    Basal& b = *basal;
    b.currentIndex = index;
    b.current = b.measures[size_t(index)];
    b.current.SetStat();
    const std::string title = std::string(b.current.name.GetText()) + " - " + BasalMeasureName(b.current);
    std::string folder = b.PhotoFolder();
    if (!folder.empty()) {
        folder.pop_back();
        CreateFolders(folder.c_str());
    }
    return b.OpenBasal(b.listPanel, title.c_str());
}

bool Basal::NewBasalButton::Click(int, int)
{
    if (!basal || !basal->NewBasal() || !basal->BuildBasalList())
        return false;
    Control* last = basal->basalListPanel ? basal->basalListPanel->lastChild : nullptr;
    return last && last->Click(1, 1);
}

// ---- the measurement panel

Basal::BasalMeasurePanel::~BasalMeasurePanel()
{
    if (basal && basal->measurePanel == this) {
        basal->measurePanel = nullptr;
        basal->photoView = nullptr;
        basal->photoListPanel = nullptr;
        basal->speciesBar = nullptr;
        // The main map may draw again.
        GetCore().ScheduleRedraw();
    }
}

bool Basal::BasalMeasurePanel::Key(int code, int virtualKey, int extra)
{
    CallTrace trace("Basal::BasalMeasurePanel::Key");
    if (!basal)
        return false;
    Basal& b = *basal;
    if (code == kBasalKeyPhotoTaken) {
        const String path = b.pendingPhotoPath;
        b.pendingPhotoPath.Clear();
        const BasalPhoto* shown = b.GetCurrentPhoto();
        const int standPoint = shown && shown->standPoint > 0 ? shown->standPoint : 1;
        // A capture that made no file adds nothing: the measurement never
        // lists a photo it cannot show.
        if (path.IsEmpty() || FileExists(path.GetText()) != 1 || !b.current.AddPhoto(path.GetText(), standPoint))
            return false;
        if (!b.OpenPhoto(path.GetText())) {
            b.current.photos.pop_back();
            return false;
        }
        if (!b.GenerateBands(false) || !b.BuildPhotoListPanel())
            return false;
    } else if (code == kBasalKeyPhotoList) {
        if (!b.BuildPhotoListPanel())
            return false;
    } else {
        return false;
    }
    b.current.SetStat();
    b.Save();
    Layout();
    Draw(nullptr);
    GetCore().ScheduleRedraw();
    return true;
}

bool Basal::OpenBasal(Panel* parent, const char* title)
{
    CallTrace trace("Basal::OpenBasal");
    if (measurePanel)
        measurePanel->Forget();
    auto* panel = new BasalMeasurePanel(this);
    panel->SetIdentity(0, "BasalMainPanel", 100);
    panel->vertical = 1;
    measurePanel = panel;
    photoListPanel = nullptr;
    photoView = nullptr;
    speciesBar = nullptr;
    const String mapName(photoMap.Name.GetText());
    photoMap.Erase(mapName.GetText());

    Panel* headerRow = panel->AddPanel(new Panel, 0, "BasalHeaderPanel", 1, false, false, true);
    auto* menu = new MenuButton(this);
    headerRow->AddButton(menu, 14, "Menu", 1, nullptr, 0, nullptr, 0, 1);
    auto* header = new BasalHeader(this, title ? title : "");
    headerRow->AddButton(header, 0, "Basal area", 100, nullptr, 0, nullptr, 0, 1);
    Panel* body = panel->AddPanel(new Panel, 0, "BasalPanel", 100, false, false, true);
    Panel* left = body->AddPanel(new Panel, 0, "BasalLeftPanel", 4, true, false, true);
    Panel* top = left->AddPanel(new Panel, 0, "BasalToolBarTopPanel", 1, false, false, true);
    if (Panel* bar = BuildToolBarPanel(true))
        top->AddPanel(bar, 0, nullptr, 100, false, false, true);
    photoListPanel = left->AddPanel(new Panel, 0, "BasalPhotoListPanel", 100, true, false, false);
    Panel* bottom = left->AddPanel(new Panel, 0, "BasalToolBarBottomPanel", 1, false, false, true);
    if (Panel* bar = BuildToolBarPanel(false))
        bottom->AddPanel(bar, 0, nullptr, 100, false, false, true);
    BuildPhotoListPanel();
    Panel* viewPanel = body->AddPanel(new Panel, 0, "MapViewPanel", 100, true, false, true);
    auto* view = new PhotoMapView(this);
    viewPanel->Add(view, 0, "BasalPhotoMapView", 100);
    photoView = view;
    if (speciesBar)
        speciesBar->Build();
    if (!parent || !parent->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        measurePanel = nullptr;
        photoView = nullptr;
        photoListPanel = nullptr;
        speciesBar = nullptr;
        panel->Forget();
        delete panel;
        return false;
    }
    for (Control* row = photoListPanel ? photoListPanel->firstChild : nullptr; row; row = row->next) {
        auto* content = dynamic_cast<PhotoContent*>(row);
        const BasalPhoto* photo = content ? content->GetPhoto() : nullptr;
        if (photo && photo->standPoint != 0) {
            content->Click(1, 1);
            break;
        }
    }
    return true;
}

Panel* Basal::BuildToolBarPanel(bool speciesBarWanted)
{
    auto* panel = new Panel;
    panel->SetIdentity(0, "BasalToolBarPanel", 100);
    panel->vertical = 0;
    if (speciesBarWanted) {
        auto* bar = new SpeciesPanel(this);
        bar->addIcon = 117;
        bar->itemProperty = &speciesEnum;
        bar->selectionTarget = &selectedSpecies;
        bar->vertical = 0;
        selectedSpecies = 1;
        panel->AddPanel(bar, 0, "SpeciesPanel", 100, false, false, true);
        // Built once the panel is in its tree.
        speciesBar = bar;
        return panel;
    }
    Panel* buttons = panel->AddPanel(new Panel, 0, "BasalButtonPanel", 100, false, false, true);
    auto* capture = new CaptureButton(this);
    buttons->AddButton(capture, 87, "Capture", 33, nullptr, 0, nullptr, 0, 1);
    auto* constants = new OpenCameraConstButton(this);
    buttons->AddButton(constants, 19, "Camera constants", 34, nullptr, 0, nullptr, 0, 1);
    auto* recognize = new RecognizeButton(this);
    buttons->AddButton(recognize, 119, "Recognize", 33, nullptr, 0, nullptr, 0, 1);
    return panel;
}

bool Basal::MenuButton::Click(int, int)
{
    Panel* main = basal ? basal->measurePanel : nullptr;
    Control* left = main ? main->FindByName("BasalLeftPanel") : nullptr;
    if (!left)
        return false;
    left->flags ^= ControlFlag::Hidden;
    main->Layout();
    GetCore().ScheduleRedraw();
    return true;
}

bool Basal::BasalHeader::Draw(Canvas* canvas)
{
    if (basal) {
        name.Set(Translation::Lookup("Basal area"));
        name.Append(" ");
        name.AppendReal(basal->current.CalcBasalArea(nullptr), 2, true);
        name.Append(" (m\xC2\xB2/ha)");
        const BasalPhoto* photo = basal->GetCurrentPhoto();
        secondText = title;
        secondText.Append(" (");
        secondText.Append(Translation::Lookup(basal->SelectedSpecies().GetText()));
        secondText.Append(" - ");
        secondText.Append(Translation::Lookup("Standpoint"));
        secondText.Append(": ");
        secondText.AppendInt(photo ? photo->standPoint : 0);
        secondText.Append(")");
        flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    }
    return SaveCancelHeaderButton::Draw(canvas);
}

bool Basal::BasalHeader::PressSave()
{
    CallTrace trace("Basal::BasalHeader::PressSave");
    if (!basal)
        return false;
    if (!basal->Save()) {
        LogMessage(LogError, "Save failed!", "");
        return false;
    }
    if (Panel* main = basal->measurePanel)
        main->Destroy(true, true);
    return true;
}

bool Basal::BasalHeader::PressCancel()
{
    // The header sits in its own row: cancel closes the whole panel.
    if (!basal || !basal->measurePanel)
        return false;
    return basal->measurePanel->Destroy(true, true);
}

// ---- the photo list

bool Basal::BuildPhotoListPanel()
{
    CallTrace trace("Basal::BuildPhotoListPanel");
    if (!photoListPanel)
        return false;
    photoListPanel->DeleteChildren();
    const std::string folder = PhotoFolder();
    Array<FileInfo> files;
    if (!folder.empty())
        ListFolderFiles(folder.c_str(), files, ".jpg");
    const LayerRaster* shown = GetPhotoLayer();
    for (const FileInfo& f : files) {
        if (f.folder)
            continue;
        const String path((folder + f.name.GetText()).c_str());
        auto* row = new PhotoContent(this, path.GetText(), shown && path == shown->Source.GetText());
        row->name = f.name;
        row->detailText.SetDateTime(f.modified, 3, DateOrder(), DateSeparator());
        row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
        photoListPanel->Add(row, 0, nullptr, 1);
    }
    if (photoListPanel->parent)
        photoListPanel->parent->Layout();
    GetCore().ScheduleRedraw();
    return true;
}

BasalPhoto* Basal::PhotoContent::GetPhoto()
{
    return basal ? basal->current.FindPhoto(path.GetText()) : nullptr;
}

bool Basal::PhotoContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    drewNameAndDetail = 1;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags & ~uint32_t(ControlFlag::Pressed)), 0);
    const int box = std::min(height, width);
    const int leftWidth = width - box;
    const int m = BoxMargin(c);
    const BasalPhoto* photo = GetPhoto();
    const bool counted = photo && photo->standPoint != 0;
    const TextStyle normal {counted ? SlotContentText : SlotGrey, AlignTopLeft, 30, TextKeepStart, 0};
    if (current)
        c.FillRect(0, 0, leftWidth, height, c.colorSlots[SlotContentSelected]);
    if (pressInBox && (flags & ControlFlag::Pressed))
        c.FillRect(leftWidth, 0, box, height, (c.colorSlots[SlotButtonSelected] & 0x00FFFFFFu) | 0x80000000u);
    if (leftWidth > 2 * m) {
        if (width > 2 * height) {
            c.DrawTextInBox(m, m, leftWidth - 2 * m, height / 2 - m, name.GetText(), normal);
            TextStyle small = normal;
            small.sizePercent = 25;
            small.mode = TextKeepEnd; // a number or a date
            c.DrawTextInBox(m, height / 2, leftWidth - 2 * m, height / 2 - m, detailText.GetText(), small);
        } else {
            c.DrawTextInBox(m, m, leftWidth - 2 * m, height - 2 * m, name.GetText(), normal);
        }
    }
    const std::string number = std::to_string(photo ? photo->standPoint : 0);
    TextStyle boxStyle = normal;
    boxStyle.align = AlignBottomCentre;
    boxStyle.sizePercent = 38;
    c.DrawTextInBox(leftWidth, m, box, height / 2 - m, number.c_str(), boxStyle);
    boxStyle.align = AlignTopCentre;
    boxStyle.sizePercent = 25;
    c.DrawTextInBox(leftWidth, height / 2, box, height / 2 - m, Translation::Lookup("Standp."), boxStyle);
    return true;
}

bool Basal::PhotoContent::Press(int px, int py)
{
    pressInBox = px > width - height;
    return Content::Press(px, py);
}

bool Basal::PhotoContent::Click(int px, int)
{
    CallTrace trace("Basal::PhotoContent::Click");
    if (!basal || !basal->OpenPhoto(path.GetText()))
        return false;
    Basal& b = *basal;
    if (parent) {
        auto* list = static_cast<Panel*>(parent);
        for (Control* row = list->firstChild; row; row = row->next)
            if (auto* content = dynamic_cast<PhotoContent*>(row))
                content->current = content == this;
    }
    GetCore().ScheduleRedraw();
    if (px <= width - height)
        return true;
    BasalPhoto* photo = GetPhoto();
    if (photo && photo->standPoint != 0)
        return StandPointPanel::Build(basal, b.TopPanel(), path.GetText());
    if (!b.current.AddPhoto(path.GetText(), 0))
        return false;
    int standPoint = 1;
    if (parent) {
        Control* previous = nullptr;
        for (Control* c = static_cast<Panel*>(parent)->firstChild; c && c != this; c = c->next)
            previous = c;
        if (auto* before = dynamic_cast<PhotoContent*>(previous)) {
            const BasalPhoto* p = before->GetPhoto();
            standPoint = p && p->standPoint >= 1 ? p->standPoint : 1;
        }
    }
    if (BasalPhoto* added = b.current.FindPhoto(path.GetText()))
        added->standPoint = standPoint;
    b.GenerateBands(false);
    b.current.SetStat();
    if (b.speciesBar)
        b.speciesBar->BuildItemsPanel(true);
    return true;
}

// ---- the stand point editor

bool Basal::StandPointPanel::Build(Basal* basal, Panel* host, const char* path)
{
    BasalPhoto* photo = basal ? basal->current.FindPhoto(path) : nullptr;
    if (!photo || !host)
        return false;
    auto* panel = new StandPointPanel;
    panel->basal = basal;
    panel->path.Set(path);
    panel->SetIdentity(0, "StandPointPanel", 1);
    panel->vertical = 1;
    panel->StandPoint.DefineInt(ValueInt, photo->standPoint, "StandPoint", "Standpoint", "Number of stand point",
        nullptr);
    auto* header = new StandPointHeader(panel);
    header->cancelIcon = 18;
    header->saveIcon = 9;
    panel->AddButton(header, 0, "Standpoint", 1, BasalFileName(path).c_str(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateText);
    panel->AddInput(new Input, 21, 1, &panel->StandPoint, false, false);
    Panel* steppers = panel->AddPanel(new Panel, 0, "StepperPanel", 1, false, false, true);
    auto* down = new StepCountContent;
    down->property = &panel->StandPoint;
    down->allowZero = 1;
    steppers->Add(down, 4, "Decrease", 50);
    auto* up = new StepCountContent;
    up->property = &panel->StandPoint;
    steppers->Add(up, 3, "Increase", 50);
    if (!host->Open(panel, ControlFlag::Popup, 5, 4, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool Basal::StandPointPanel::StandPointHeader::PressSave()
{
    CallTrace trace("Basal::StandPointPanel::StandPointHeader::PressSave");
    StandPointPanel* panel = owner;
    Basal* basal = panel ? panel->basal : nullptr;
    if (!basal)
        return false;
    const int n = panel->StandPoint.GetInt();
    if (n <= 0)
        basal->RemovePhoto(panel->path.GetText());
    else if (BasalPhoto* photo = basal->current.FindPhoto(panel->path.GetText()))
        photo->standPoint = n;
    basal->current.SetStat();
    if (basal->speciesBar)
        basal->speciesBar->BuildItemsPanel(true);
    panel->Destroy(true, true);
    GetCore().ScheduleRedraw();
    return true;
}

// ---- capture, camera constants, recognition

bool Basal::CaptureButton::Click(int, int)
{
    CallTrace trace("Basal::CaptureButton::Click");
    if (!basal)
        return false;
    basal->pendingPhotoPath.Clear();
    const std::string folder = basal->PhotoFolder();
    if (folder.empty())
        return false;
    const BasalMeasure& m = basal->current;
    const String base((std::to_string(m.year) + "-" + std::to_string(m.serial) + "-1").c_str());
    String file;
    if (!NewDocName::GetNewFileName(folder.c_str(), ".jpg", base, file))
        return false;
    basal->pendingPhotoPath.Set((folder + file.GetText()).c_str());
    return CameraCapture(basal->pendingPhotoPath.GetText());
}

bool Basal::OpenCameraConstButton::Click(int, int)
{
    Panel* root = dynamic_cast<Panel*>(GetRoot());
    auto* host = root ? dynamic_cast<Panel*>(root->FindByName("BasalMainPanel")) : nullptr;
    if (!host)
        return false;
    SettingsData::SettingsStockCamera& s = SettingsData::Get().stockCamera;
    auto* panel = new PopUpPanel;
    panel->SetIdentity(0, "CameraConstPanel", 1);
    panel->AddButton(new CloseButton, 18, "Camera constants", 1, nullptr, 0, nullptr, 0, 1);
    panel->AddInput(new CameraTypeInput, 0, 1, &s.CameraType, true, false);
    panel->AddInput(new Input, 0, 1, &s.SensorWidth, false, false);
    panel->AddInput(new Input, 0, 1, &s.ImageDist, false, false);
    if (!host->Open(panel, ControlFlag::Popup, 5, 4, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool Basal::CameraTypeInput::Change()
{
    SettingsData::SettingsStockCamera& s = SettingsData::Get().stockCamera;
    const int type = s.CameraType.GetInt();
    if (type != 1 && type != 2)
        return false;
    s.ApplyCameraType();
    GetCore().ScheduleRedraw();
    return true;
}

bool Basal::RecognizeButton::Click(int, int)
{
    Panel* root = dynamic_cast<Panel*>(GetRoot());
    auto* host = root ? dynamic_cast<Panel*>(root->FindByName("BasalMainPanel")) : nullptr;
    if (!host || !basal)
        return false;
    auto* confirm = new RecognizeConfirmPanel(basal);
    confirm->Build("Recreate stems!", "Current bands will be deleted! Are You sure?", 119, 9, 18);
    if (!host->Open(confirm, ControlFlag::Popup, 5, 5, 0, 0)) {
        delete confirm;
        return false;
    }
    return true;
}

bool Basal::RecognizeConfirmPanel::PressOk()
{
    CallTrace trace("Basal::RecognizeConfirmPanel::PressOk");
    // The OK button closes the box after this.
    if (!basal)
        return true;
    basal->GenerateBands(true);
    basal->current.SetStat();
    if (basal->speciesBar)
        basal->speciesBar->BuildItemsPanel(true);
    GetCore().ScheduleRedraw();
    return true;
}

// ---- the species bar

void Basal::SpeciesPanel::PrepareItems()
{
    if (!basal)
        return;
    String list;
    std::vector<String> seen;
    for (BasalPhoto& photo : basal->current.photos) {
        std::stable_sort(photo.bands.begin(), photo.bands.end(),
            [](const BasalBand& a, const BasalBand& b) { return CompareTextPtrNoCase(&a.species, &b.species) < 0; });
        for (const BasalBand& band : photo.bands) {
            if (std::any_of(seen.begin(), seen.end(), [&](const String& s) { return s == band.species; }))
                continue;
            seen.push_back(band.species);
            list.Append(band.species.GetText());
            list.Append(",");
        }
    }
    if (!list.IsEmpty())
        basal->speciesEnum.SetText(list.GetText());
}

bool Basal::SpeciesPanel::GetItemDetail(const char* itemName, String& detail)
{
    if (!basal)
        return false;
    detail.Clear();
    detail.AppendReal(basal->current.CalcBasalArea(itemName ? itemName : ""), 2, true);
    return true;
}

uint32_t Basal::SpeciesPanel::GetItemColor(const char* itemName)
{
    return BasalSpeciesColour(itemName, 0xFFFF0000u);
}
