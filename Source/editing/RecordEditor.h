#pragma once

#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/widgets/SectionWidgets.h"

#include <memory>
#include <vector>

class Layer;
class LayerGroup;
class LayerVector;
class Map;
class MapView;
class TableView;
class TextReaderControl;
class MediaHelper;

namespace Editing {

// The attribute list's own state that outlives one build: the open group
// and the layer whose list is shown. A list opened from inside another
// covers it; once the inner one goes, the outer one is open again with its
// layer, pages and group as they were.
struct OpenList {
    int currentGroup = 0;
    Panel* groupPages = nullptr; // the open list's "FieldGroupsPanel", not owned
    LayerVector* openLayer = nullptr; // not owned

    // The shown list (not owned) becomes the open one, over any other shown.
    // With newRecord it holds the layer's unsaved new record; any list shown
    // on the layer takes that hold from an older one.
    void Show(const Panel* list, LayerVector* layer, Panel* pages, bool newRecord = false);
    // The list is gone: the one it covered is open again. True when it
    // still held its layer's unsaved new record.
    bool Forget(const Panel* list);
    // The layer's new record is made again for a list about to be built:
    // no shown list holds it any more.
    void ReleaseNewRecord(const LayerVector* layer);
    // A shown list holds the layer's unsaved new record.
    bool HoldsNewRecord(const LayerVector* layer) const;
    // The layers whose unsaved new record a shown list holds.
    std::vector<LayerVector*> NewRecordLayers() const;
    // The side panel is cleared: no list is shown.
    void ForgetAll();
    // The layers of every shown list, the open one last.
    std::vector<LayerVector*> ShownLayers() const;

private:
    struct Shown {
        const Panel* list = nullptr;
        LayerVector* layer = nullptr;
        Panel* pages = nullptr;
        int group = 0;
        bool newRecord = false;
    };
    std::vector<Shown> shown;
};
OpenList& GetOpenList();

// The header of a record's list: the left third drops the edit, the right
// third commits it by the layer's edit mode and saves the layer.
class AttribHeader : public SaveCancelHeaderButton {
public:
    class EditLayerConfirmPanel : public ConfirmPanel {
    public:
        bool PressOk() override;
        AttribHeader* header = nullptr; // not owned
    };
    // Asked when a running survey's list is cancelled: OK drops the
    // survey, Cancel keeps it and lets it go on.
    class SurveyConfirmPanel : public ConfirmPanel {
    public:
        bool PressOk() override;
        bool PressCancel() override;
        LayerVector* layer = nullptr; // not owned
    };

    bool Draw(Canvas* canvas) override;
    bool PressSave() override;
    bool PressCancel() override;

    bool verified = true;
    bool readOnlyShown = false;
    bool nested = false;
    bool ownerLocked = false;
    LayerVector* layer = nullptr; // not owned
    int recordIndex = -1;
    // The record's new media files go up after it is saved, on a worker that
    // saves the rewritten lists (-1 before any upload).
    int mediaPending = -1;
    std::shared_ptr<MediaHelper> media;
    // Gone with the header: a late second pass finds it expired.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

private:
    bool StartMediaUpload();
};

// The row of one field of the edit record.
class FieldInput : public Input {
public:
    // Copies the read-only viewer's text to the clipboard and closes it.
    class ReadOnlyCopyButton : public Button {
    public:
        bool Click(int x, int y) override;
        TextReaderControl* reader = nullptr; // not owned
    };

    bool Click(int x, int y) override;
    bool Change() override;
    bool Cancel() override;
    // The value in a reader with a Copy button; false for an empty value.
    bool OpenReadOnly();
    // The field's description in the shared tooltip, at (x, y) of the row.
    bool ShowDescription(int x, int y);

    LayerVector* layer = nullptr; // not owned
    Panel* host = nullptr; // the list's host panel, not owned
    int fieldIndex = -1;
};

// One tab of the field groups.
class FieldGroupTab : public Button {
public:
    bool Click(int x, int y) override;
};

// The header of the one-field editor: the right third stores the value
// and saves the layer's file, the left third drops it.
class EditOneFieldHeaderButton : public SaveCancelHeaderButton {
public:
    EditOneFieldHeaderButton();
    bool PressSave() override;
    bool PressCancel() override;

    LayerVector* layer = nullptr; // not owned
    int recordIndex = -1;
    bool reselect = false;
};

// The one-field editor of the attribute table's cell under x in the view's
// current row (the info layer); true when the editor or a refusal showed.
bool EditOneField(TableView* view, int x);

// The record list's action buttons.
class NavigateToButton : public Button {
public:
    bool Click(int x, int y) override;
    double targetX = 0;
    double targetY = 0;
    double targetZ = 0;
};

class ReportButton : public Button {
public:
    bool Click(int x, int y) override;
    LayerVector* layer = nullptr; // not owned
    int mode = 1;
};

class OpenExportButton : public Button {
public:
    bool Click(int x, int y) override;
    bool recordOnly = true;
};

class RecordDeleteButton : public Button {
public:
    bool Click(int x, int y) override;
    LayerVector* layer = nullptr; // not owned
    int recordIndex = -1;
};

// The action buttons under a record's list: zoom, navigate, resurvey,
// redraw and export for a stored record; report and delete with an info tool.
void AddRecordButtons(Panel* row, LayerVector* layer, int recordIndex, bool readOnly, bool ownerLocked);

// The record's action row. The side panel is often narrower than one unit
// per button, so the buttons share the width when they would overflow it;
// when that would leave less than half a unit each, they keep their unit and
// the row drags sideways instead.
class ActionButtonRow : public Panel {
public:
    ActionButtonRow();
    bool Layout() override;

private:
    bool relaying = false;
};

// The tool bar's table opener (command 109).
class TableButton : public Button {
public:
    bool Click(int x, int y) override;
};

// Closes the side panel, dropping pending edits when its value is set.
class HideInfoPanelButton : public Button {
public:
    HideInfoPanelButton(int nameMode, int textMode, int drop);
    bool Click(int x, int y) override;
    int drop = 0;
};

// The first cell whose verification text starts with "#E": out becomes
// "[" + its name + "]".
bool HasRecVerifyError(LayerVector* layer, String& out);
// Hides and clears the side panel; with drop every pending edit goes too.
// An unsaved new record a list held goes with its list either way.
bool HideInfoPanel(bool drop);
// The layer's unsaved new record ends: its values and geometry leave the
// layer, whose next save writes records in place. A layer no longer in the
// shell's map (gone with its project) is left alone.
void DropNewRecord(LayerVector* layer);

// Builds the list of the record (-1: the edit record the caller prepared)
// into host.
bool BuildRecFieldList(Panel* host, Layer* layer, int record, bool closeWithCloseButton, bool allowLinked);
bool RefreshRecFieldList(Panel* host, LayerVector* layer, int field);
// The rows left visible in one list panel; -1 without panel or layer.
int RefreshRecFieldListSingle(Panel* list, LayerVector* layer, int field);
// Opens the editor of the next row after control that takes typed input,
// within the same group; false when there is none.
bool OpenFieldInput(LayerVector* layer, Control* control);
// Shows the record's list in the side panel. Always true.
bool OpenRecord(Layer* layer, int record);

} // namespace Editing
