#include "ui/surface/ConfirmPanel.h"

ConfirmPanel::ConfirmPanel()
{
    okText.Set("OK");
    cancelText.Set("Cancel");
}

bool ConfirmPanel::PressOk()
{
    return false;
}

bool ConfirmPanel::PressCancel()
{
    return true;
}

void ConfirmPanel::SetButtonTexts(const char* newOkText, const char* newCancelText)
{
    okText.Set(newOkText);
    cancelText.Set(newCancelText);
}

int ConfirmPanel::Build(const char* newTitle, const char* newText, int newHeaderIcon, int newOkIcon,
    int newCancelIcon)
{
    title.Set(newTitle);
    text.Set(newText);
    headerIcon = newHeaderIcon;
    okIcon = newOkIcon;
    cancelIcon = newCancelIcon;

    Panel* header = AddPanel(new Panel, 0, "HeaderPanel", 1, true, false, true);
    ConfirmCloseButton* close = new ConfirmCloseButton;
    close->owner = this;
    header->AddButton(close, headerIcon, title.GetText(), 1, text.GetText(), 0, nullptr, 0, 1);
    close->id = headerIcon;
    const int rows = BuildRows();

    Panel* row = AddPanel(new Panel, 0, "OkCancelPanel", 1, false, false, true);
    OkButton* ok = new OkButton;
    ok->owner = this;
    row->AddButton(ok, okIcon, okText.GetText(), 50, "", 0, nullptr, 0, 1);
    Cancelbutton* cancel = new Cancelbutton;
    cancel->owner = this;
    row->AddButton(cancel, cancelIcon, cancelText.GetText(), 50, "", 0, nullptr, 0, 1);
    return 2 + rows;
}

bool ConfirmPanel::ConfirmCloseButton::Draw(Canvas* canvas)
{
    // The header always shows the box's current title, text and icon.
    if (owner) {
        name.Assign(owner->title);
        secondText.Assign(owner->text);
        id = owner->headerIcon;
    }
    return Button::Draw(canvas);
}

bool ConfirmPanel::ConfirmCloseButton::Click(int, int)
{
    if (!owner)
        return false;
    owner->PressCancel();
    return owner->Destroy(false, true);
}

bool ConfirmPanel::OkButton::Click(int, int)
{
    if (!owner || !owner->PressOk())
        return false;
    return owner->Destroy(false, true);
}

bool ConfirmPanel::Cancelbutton::Click(int, int)
{
    if (!owner || !owner->PressCancel())
        return false;
    return owner->Destroy(false, true);
}
