#include "ui/surface/Surface.h"

#include <cmath>
#include <cstdlib>

#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "platform/WindowHost.h"
#include "settings/SettingsData.h"
#include "ui/controls/Input.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"
#include "ui/input/InputManager.h"
#include "ui/surface/LogContents.h"

namespace {

constexpr int kInformationIcon = 12;

Panel* GetSharedPopup()
{
    if (!SharedPopupPanel()) {
        SharedPopupPanel() = new Panel;
        SharedPopupPanel()->framed = 1;
    }
    return SharedPopupPanel();
}

Control* FirstChildOf(Control* control)
{
    Panel* panel = dynamic_cast<Panel*>(control);
    return panel ? panel->firstChild : nullptr;
}

int IconOfEntry(const LogBaseEntry& entry)
{
    const LogEntry* message = dynamic_cast<const LogEntry*>(&entry);
    if (!message)
        return entry.icon;
    switch (message->kind) {
    case 0: return 1;
    case LogError: return 85;
    case LogWarning: return 86;
    case LogInformation: return 12;
    case LogNote: return 45;
    default: return entry.icon;
    }
}

int PercentOf(const ProgressEntry& entry)
{
    if (entry.total == 0)
        return 0;
    return int(entry.current.load() * 100 / entry.total);
}

int OccupiedTraceSlots()
{
    int n = 0;
    for (int slot = 0; slot < CallTrace::SlotCount; ++slot)
        n += CallTrace::GetOwner(slot) != 0;
    return n;
}

Panel* NewMessagePanel(const char* panelName)
{
    Panel* panel = new Panel;
    panel->name.Set(panelName);
    panel->sizeSpec = 1;
    panel->vertical = 0;
    panel->flags &= ~ControlFlag::Vertical;
    panel->noScrolling = 1;
    return panel;
}

} // namespace

bool Surface::SurfaceLogDisplay::Show(LogBaseEntry* entry)
{
    // The kind never changes once the entry is listed, so no lock is needed.
    const LogEntry* message = dynamic_cast<const LogEntry*>(entry);
    if (message && message->kind < LogNote && surface)
        Platform::PostWindowMessage(Platform::WmLogMessage);
    return true;
}

bool Surface::SurfaceProgressDisplay::Show(LogBaseEntry*)
{
    if (surface)
        Platform::PostWindowMessage(Platform::WmLogMessage);
    return true;
}

Surface::Surface()
{
    canvas.baseSize = 96;
    canvas.spacing = 4;
    canvas.boxStyle = 0;
    for (uint32_t& slot : canvas.colorSlots)
        slot = 0xFF000000;
    canvas.SetTheme(0);
    logDisplay.surface = this;
    progressDisplay.surface = this;
    SetLogDisplays(&logDisplay, &progressDisplay);
    inputManager = std::make_unique<InputManager>(this);
}

Surface::~Surface()
{
    SetLogDisplays(nullptr, nullptr);
    // Nobody is left to handle the requests; the workers' tasks stay.
    UiQueue().DropRequests();
    logDisplay.surface = nullptr;
    progressDisplay.surface = nullptr;
    // The shared pop-up outside the tree belongs to nobody else.
    if (SharedPopupPanel() && !SharedPopupPanel()->parent)
        delete SharedPopupPanel();
    DeleteChildren();
    if (FocusControl() == this)
        FocusControl() = nullptr;
}

bool Surface::ProcessSingleRequest(const AppRequest&)
{
    return false;
}

bool Surface::Resize(int newWidth, int newHeight, uint32_t* buffer, double newPixelSize)
{
    if (newWidth == width && newHeight == height && canvas.pixels) {
        if (!buffer)
            return false;
        return canvas.SetSize(newWidth, newHeight, buffer);
    }
    if (newPixelSize <= 0)
        return false;
    if (!canvas.SetSize(newWidth, newHeight, buffer))
        return false;
    pixelSize = newPixelSize;
    x = 0;
    y = 0;
    width = newWidth;
    height = newHeight;
    canvas.SetUiMetrics(newPixelSize);
    canvas.font.Open(FontFilePath("Corbel").GetText(), 102);
    Layout();
    return true;
}

Canvas* Surface::GetCanvas(Canvas*)
{
    NoteCanvasRequest(this);
    canvas.ResetClip();
    if (vertical)
        canvas.originY = -scrollOffset;
    else
        canvas.originX = -scrollOffset;
    return &canvas;
}

bool Surface::ExitPanelOpen()
{
    return FindByName("AppExitPanel") != nullptr;
}

bool Surface::RequestInput(Control* asking)
{
    Input* input = dynamic_cast<Input*>(asking);
    return input && inputManager->OpenInput(this, input);
}

bool Surface::Press(int px, int py)
{
    // An open worker keeps the tree as it was until its completion runs;
    // only the stop mark of its progress pop-up takes a press meanwhile.
    if ((BusyFlagHeld() || SyncBusy()) && !ExitPanelOpen()) {
        // Its release must not become a click once the flag is free.
        m_pressDropped = true;
        return PressStopMark(px, py);
    }
    m_pressDropped = false;
    lastX = px;
    lastY = py;
    bool taken = Panel::Press(px, py);

    Panel* last = dynamic_cast<Panel*>(lastChild);
    const uint32_t placed = ControlFlag::AtStoredPosition | ControlFlag::Exclusive | ControlFlag::NonModal;
    bool destroy = false;
    {
        std::lock_guard<std::mutex> guard(GetLogLock());
        Array<LogBaseEntry*>& list = GetLogEntries();
        LogBaseEntry* newest = NewestMessageEntry(list);
        Control* shown = FirstChildOf(last);
        if (!taken && last && (last->flags & ControlFlag::Popup) && !(last->flags & placed)) {
            // A press outside a plain modal pop-up closes it.
            if (dynamic_cast<LogBaseContent*>(shown) && newest)
                newest->unread = false;
            destroy = true;
        } else if (newest && newest->unread && last
            && GetNowTime() - newest->time > 3.0) { // time values count seconds
            LogBaseContent* content = dynamic_cast<LogBaseContent*>(shown);
            // Only information goes by itself; errors and warnings wait.
            if (content && content->id == kInformationIcon) {
                newest->unread = false;
                destroy = true;
            }
        }
    }
    if (destroy) {
        // The press that closes a pop-up was meant for it: neither its
        // release nor a long press may reach what lay below. A press beside
        // an old information card goes on to where it landed.
        if (!taken || pressedChild == last)
            m_pressDropped = true;
        last->Destroy(true, true);
    }
    return taken;
}

bool Surface::LongClick(int px, int py)
{
    if (m_pressDropped)
        return false;
    return Panel::LongClick(px, py);
}

bool Surface::PressStopMark(int px, int py)
{
    // One progress pop-up is open at a time.
    for (Control* child = firstChild; child; child = child->next) {
        Panel* popup = dynamic_cast<Panel*>(child);
        if (!popup || !(popup->flags & ControlFlag::Popup) || (popup->flags & ControlFlag::Hidden))
            continue;
        auto* row = dynamic_cast<ProgressBaseContent*>(popup->firstChild);
        if (!row)
            continue;
        if (row->PressStop(px - popup->x - row->x, py - popup->y - row->y))
            return true;
    }
    return false;
}

bool Surface::Drag(int px, int py, int, int)
{
    if (BusyFlagHeld() || m_pressDropped)
        return false;
    int dx = px - lastX;
    int dy = py - lastY;
    if (!dragStarted) {
        // Three millimetres of travel before a press becomes a drag.
        if (double(std::abs(dx) + std::abs(dy)) < 3.0 / pixelSize)
            return true;
        dragStarted = 1;
    }
    lastX = px;
    lastY = py;
    return Panel::Drag(px, py, dx, dy);
}

bool Surface::Release(int px, int py)
{
    if (BusyFlagHeld() && !ExitPanelOpen())
        return false;
    if (m_pressDropped) {
        m_pressDropped = false;
        dragStarted = 0;
        return false;
    }
    Panel::Release(px, py);
    if (dragStarted) {
        dragStarted = 0;
    } else {
        Control* last = lastChild;
        if (!last || !(last->flags & ControlFlag::AtStoredPosition)) {
            Click(px, py);
        } else if (last->flags & ControlFlag::Popup) {
            bool inside = last->x <= px && px <= last->x + last->width && last->y <= py
                && py <= last->y + last->height;
            if (inside) {
                Click(px, py);
                Panel* shared = GetSharedPopup();
                shared->DeleteChildren();
                shared->Close(true, true);
            } else if (Panel* menu = dynamic_cast<Panel*>(last)) {
                if (menu == SharedPopupPanel()) {
                    // The shared pop-up is reused, never deleted.
                    menu->DeleteChildren();
                    menu->Close(true, true);
                } else {
                    menu->Destroy(true, true);
                }
            }
        }
    }
    Draw(nullptr);
    return true;
}

bool Surface::Zoom(int px, int py, double factor, int extra)
{
    if (BusyFlagHeld())
        return false;
    Panel::Zoom(px, py, factor, extra);
    return true;
}

bool Surface::Key(int code, int virtualKey, int extra)
{
    if (FocusControl() && FocusControl() != this) {
        FocusControl()->Key(code, virtualKey, extra);
        return true;
    }
    if (code == 27)
        return OpenExitPanel();
    return true;
}

bool Surface::PostRecord(const char* firstText, const char* secondText, int kind, int a, int b, int)
{
    PostedRecord posted;
    posted.kind = kind;
    posted.firstText.Set(firstText);
    posted.secondText.Set(secondText);
    posted.a = a;
    posted.b = b;
    posted.c = 0;
    return postedRecords.Add(std::move(posted));
}

bool Surface::Message()
{
    if (!firstChild)
        return false;
    // Old message pop-ups go first, unless the user holds one.
    for (;;) {
        Panel* last = dynamic_cast<Panel*>(lastChild);
        if (!last || !dynamic_cast<LogBaseContent*>(last->firstChild))
            break;
        if (last->pressedChild)
            return false;
        last->Destroy(false, true);
    }
    for (;;) {
        Panel* last = dynamic_cast<Panel*>(lastChild);
        if (!last || !dynamic_cast<ProgressBaseContent*>(last->firstChild))
            break;
        if (last->pressedChild)
            return false;
        last->Destroy(false, true);
    }

    std::lock_guard<std::mutex> guard(GetLogLock());
    // A finished entry's pop-up that another pop-up opened over (a sign-in
    // after a listing) goes too: left, it would hold every later one back.
    Array<LogBaseEntry*>& list = GetLogEntries();
    if (auto* stale = dynamic_cast<Panel*>(FindByName("ProgressMessagePanel"));
        stale && stale->parent == this && !stale->pressedChild) {
        auto* content = dynamic_cast<ProgressBaseContent*>(stale->firstChild);
        bool finished = false;
        for (int i = 0; content && i < list.GetCount(); ++i)
            if (list[i] == content->entry)
                finished = content->entry->done.load();
        if (finished)
            stale->Destroy(false, true);
    }
    // A finished progress entry hides no older message that was held back.
    bool afterFinished = false;
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        LogBaseEntry* entry = list[i];
        ProgressEntry* progress = dynamic_cast<ProgressEntry*>(entry);
        if (progress && afterFinished)
            continue;
        if (!progress) {
            if (!entry->unread)
                continue;
            if (BusyFlagHeld()) {
                m_messageHeld = true;
                return false;
            }
            m_messageHeld = false;
            Panel* popup = NewMessagePanel("LogMessagePanel");
            LogBaseContent* content = new LogBaseContent;
            content->id = IconOfEntry(*entry);
            content->name.Assign(entry->title);
            content->secondIcon = 28;
            content->detailText.Assign(entry->detail);
            popup->Add(content, 0, nullptr, 8);
            if (FocusControl())
                popup->focusName.Assign(FocusControl()->name);
            return Open(popup, uint32_t(entry->displayFlags), 8, 1, 0, 0);
        }

        bool result = true;
        if (!FindFlagged() && !progress->done.load()) {
            String percent;
            percent.AppendInt(PercentOf(*progress));
            if (progress->unread) {
                if (Panel* old = dynamic_cast<Panel*>(FindByName("ProgressMessagePanel")))
                    old->Destroy(false, true);
                Panel* popup = NewMessagePanel("ProgressMessagePanel");
                ProgressBaseContent* content = new ProgressBaseContent;
                content->entry = progress;
                content->id = progress->icon;
                content->name.Assign(progress->title);
                content->secondIcon = 28;
                content->detailText.Assign(percent);
                popup->Add(content, 0, nullptr, 8);
                if (FocusControl())
                    popup->focusName.Assign(FocusControl()->name);
                uint32_t openFlags = uint32_t(progress->displayFlags);
                if (progress->mode == 2)
                    openFlags = progress->shownOnce ? 0x11080u : uint32_t(ControlFlag::Popup);
                result = Open(popup, openFlags, 8, 1, 0, 0);
                progress->shownOnce = true;
            }
        } else {
            result = false;
        }
        // The progress list follows every progress entry.
        if (Panel* progressList = dynamic_cast<Panel*>(FindByName("ProgressList"))) {
            for (Control* row = progressList->firstChild; row; row = row->next) {
                ProgressListContent* listRow = dynamic_cast<ProgressListContent*>(row);
                if (!listRow || !listRow->entry)
                    continue;
                for (int k = 0; k < list.GetCount(); ++k) {
                    ProgressEntry* other = dynamic_cast<ProgressEntry*>(list[k]);
                    if (other && other->id == listRow->entry->id) {
                        listRow->detailText.Clear();
                        listRow->detailText.AppendInt(PercentOf(*other));
                        break;
                    }
                }
            }
            progressList->Draw(nullptr);
        }
        if (!progress->done.load())
            return result;
        afterFinished = true;
    }
    return !afterFinished;
}

bool Surface::PostRequest(int kind, const Value& argument)
{
    AppRequest request;
    request.kind = kind;
    request.argument = argument;
    const bool added = UiQueue().PostRequest(std::move(request));
    if (added)
        Platform::InvalidateWindow();
    return added;
}

int Surface::PendingRequests() const
{
    return UiQueue().CountRequests();
}

bool Surface::ProcessRequests()
{
    HandBackQueue::RequestRule rule;
    rule.handle = [this](const AppRequest& request) {
        if (request.kind >= kFirstRequestKind && request.kind <= kLastRequestKind)
            return ProcessSingleRequest(request);
        // A kind nobody handles would be retried and logged forever.
        HandBackQueue::LogFailed(request);
        return true;
    };
    rule.maxFailedDrains = kMaxFailedDrains;
    rule.waits = [this](const AppRequest& request) { return RequestWaits(request); };
    // Workers' completions clear the busy flag: a message held for it shows now.
    rule.afterTasks = [this] {
        if (m_messageHeld && !BusyFlagHeld()) {
            m_messageHeld = false;
            Platform::PostWindowMessage(Platform::WmLogMessage);
        }
    };
    UiQueue().Drain(&rule);
    return true;
}

bool Surface::OpenExitPanel()
{
    GetSharedPopup()->Close(false, true);
    if (ExitPanelOpen())
        return true;
    Panel* panel = new Panel;
    panel->name.Set("AppExitPanel");
    panel->sizeSpec = 1;
    panel->flags |= ControlFlag::Popup | ControlFlag::Exclusive;
    panel->noScrolling = 1;
    int units = 2;
    const char* warning = nullptr;
    const char* detail = nullptr;
    if (GetCore().GetSurveyState()) {
        warning = "GNSS survey in progress!";
        detail = "Are you sure?";
    } else if (OccupiedTraceSlots() >= 2) {
        // The interface thread holds one slot; another means work in a worker.
        warning = "Are you sure?";
        detail = "There are background jobs in progress.";
    }
    if (warning) {
        Content* row = new Content;
        panel->Add(row, 0, warning, 1);
        row->detailText.Set(detail);
        units = 3;
    }
    Panel* buttons = panel->AddPanel(new Panel, 0, "ExitButtonPanel", 2, false, false, true);
    ExitButton* exitButton = new ExitButton;
    exitButton->surface = this;
    buttons->AddButton(exitButton, 18, "Exit", 50, "", 0, nullptr, 0, 1);
    buttons->AddButton(new CancelButton, 27, "Cancel", 50, "", 0, nullptr, 0, 1);
    return Open(panel, ControlFlag::Popup, 5, units, 0, 0);
}

bool Surface::ExitButton::Click(int, int)
{
    if (surface) {
        GetCore().Invoke(ShellSaveProjectQuietly, 0, 0, nullptr);
        SettingsData::SaveSettings();
    }
    Platform::KillWindowTimer(Platform::TimerPosition);
    Platform::SendWindowMessage(Platform::WmClose, 1);
    return true;
}

bool Surface::CancelButton::Click(int, int)
{
    if (!parent || !parent->parent)
        return false;
    Panel* exitPanel = dynamic_cast<Panel*>(parent->parent);
    return exitPanel ? exitPanel->Destroy(true, true) : false;
}
