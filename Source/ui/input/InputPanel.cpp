// The pop-up around the value editors, its header, the clipboard buttons
// and the search phrase of enumeration lists.
#include <algorithm>

#include "features/Expression.h"
#include "foundation/CallTrace.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "ui/input/InputManager.h"

using IM = InputManager;

IM::InputPanel::InputPanel(InputManager* owner)
    : manager(owner)
{
}

IM::InputPanel::~InputPanel()
{
    if (restoreProperty) {
        restoreProperty->SetType(restoreKind);
        restoreProperty = nullptr;
    }
    // The editor belongs to the manager: it must outlive this pop-up.
    if (editor && editor->parent == this)
        InputManager::DetachControl(editor);
    editor = nullptr;
    if (manager) {
        for (int i = manager->panels.GetCount() - 1; i >= 0; --i)
            if (manager->panels[i] == this)
                manager->panels.Remove(i, 1);
        if (manager->openPanel == this)
            manager->openPanel = nullptr;
    }
}

bool IM::InputPanel::Key(int code, int virtualKey, int)
{
    if (!manager)
        return false;
    if (code == 27) {
        Panel* open = manager->openPanel ? manager->openPanel : this;
        open->Close(true, true);
        return true;
    }
    if (code == 1001 || code == 1002) {
        Panel* documents = manager->docPanel;
        if (!documents)
            return false;
        // The tables' own panel when the editor holds one.
        if (Panel* inner = dynamic_cast<Panel*>(documents->FindByName("DocPanel")); inner && inner != documents)
            documents = inner;
        if (code == 1001 && !manager->host->AddNewDocument(documents))
            return false;
        manager->host->BuildDocumentItems(documents);
        Control* top = GetRoot();
        top->Layout();
        top->Draw(nullptr);
        return true;
    }
    if (code == 22) {
        manager->Paste();
        return true;
    }
    const Property* p = manager->EditedProperty();
    if (p && (p->type == ValueEnumByValue || p->type == ValueEnumByName)) {
        // The search keys sit beside the list: a long list is not walked.
        Control* search = nullptr;
        for (Control* c = manager->enumPanel ? manager->enumPanel->firstChild : nullptr; c && !search;
             c = c->next)
            if (CompareText(c->name.GetText(), "EnumSearchPanel", false) == 0)
                search = c;
        if (search)
            search->Key(code, virtualKey, 0);
    } else {
        manager->ProcessKeyboard(code, virtualKey != 0);
    }
    return false;
}

bool IM::InputPanel::Close(bool redraw, bool relayout)
{
    if (restoreProperty) {
        restoreProperty->SetType(restoreKind);
        restoreProperty = nullptr;
        restoreKind = 0;
    }
    return Panel::Close(redraw, relayout);
}

bool IM::InputPanel::Destroy(bool redraw, bool relayout)
{
    return Close(redraw, relayout);
}

IM::InputCloseButton::InputCloseButton(InputManager* owner)
    : manager(owner)
{
}

bool IM::InputCloseButton::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    if (!searchHeader) {
        const Property* p = manager ? manager->EditedProperty() : nullptr;
        InputNameButton* line = manager ? manager->EditLine() : nullptr;
        if (!p || p->type != ValueExpression || !line || line->name.IsEmpty())
            return Button::Draw(canvas);
        // The result of the expression follows every key; the header's own
        // text stays as it is.
        const char* text = line->name.GetText();
        String shown(ShownText(secondText, flags & ControlFlag::TranslateText));
        Expression expression;
        expression.geometry = &manager->exprRecord.geometry;
        if (expression.Evaluate(text, manager->exprRecord.values)) {
            const char* result = expression.GetResult().GetText();
            shown.Append(": ");
            shown.Append(result ? result : "");
        } else if (expression.errorPosition) {
            int at = expression.GetErrorOffset(text);
            shown.Append(": ");
            shown.Append(expression.errorMessage ? expression.errorMessage : "");
            shown.Append(", ");
            shown.Append(at >= 0 ? text + at : "");
        }
        String own;
        own.TakeOver(secondText);
        uint32_t savedFlags = flags;
        secondText.TakeOver(shown);
        flags &= ~ControlFlag::TranslateText;
        bool drawn = Button::Draw(canvas);
        flags = savedFlags;
        secondText.TakeOver(own);
        return drawn;
    }

    c.DrawControlBox(width, height, int(ControlFlag::Pressable), 0);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int B = c.baseSize;
    const int I = H * 7 / 10;
    if (searchPressed)
        c.FillRect(W - I, m, I, I, c.colorSlots[6]);
    const char* second = ShownText(secondText, flags & ControlFlag::TranslateText);
    int size = std::min({ W, H - I, B * 25 / 100 });
    if (size > 0 && HasShowingText(second)) {
        c.DrawTextBoxTail((m)*256, (m + I + S) * 256, W * 256, (H - I) * 256, AlignBottomLeft, size * 256, second);
        c.FillPath(c.colorSlots[7], 1, 0);
    }
    if (id)
        c.DrawIcon(m, m, I, I, id, SlotButtonText, 0);
    const char* shownName = ShownText(name, flags & ControlFlag::TranslateName);
    size = std::min({ W - 2 * I, I, B * 44 / 100 });
    if (size > 0 && HasShowingText(shownName)) {
        c.DrawTextBox((m + I) * 256, m * 256, (W - 2 * I) * 256, I * 256, AlignMiddleLeft, size * 256, shownName);
        c.FillPath(c.colorSlots[7], 1, 0);
    }
    c.DrawIcon(W - I, m, I, I, 84, SlotButtonText, 0);
    return true;
}

bool IM::InputCloseButton::Press(int px, int)
{
    if (searchHeader && px > width - height)
        searchPressed = 1;
    return false;
}

bool IM::InputCloseButton::Release(int, int)
{
    searchPressed = 0;
    return false;
}

bool IM::InputCloseButton::Click(int px, int)
{
    CallTrace trace("InputManager::InputCloseButton::Click");
    if (!manager)
        return false;
    if (searchHeader && px > width - height) {
        Panel* list = dynamic_cast<Panel*>(parent);
        if (!list)
            return false;
        if (Panel* open = dynamic_cast<Panel*>(list->FindByName("EnumSearchPanel"))) {
            open->Destroy(false, true);
            manager->BuildEnumListInner(nullptr);
            if (manager->openPanel)
                manager->openPanel->Layout();
        } else {
            EnumSearchPanel* search = new EnumSearchPanel(manager);
            list->AddPanel(search, 0, "EnumSearchPanel", 4, true, false, true);
            manager->BuildEnumSearchQuertyKeys(search);
        }
        manager->searchPhrase.SetText("");
        list->Layout();
        return true;
    }
    if (manager->openPanel)
        manager->openPanel->Close(false, true);
    return manager->currentInput ? manager->currentInput->Cancel() : true;
}

IM::ClipBoardButton::ClipBoardButton(InputManager* owner, int action)
    : clipAction(action)
    , manager(owner)
{
}

bool IM::ClipBoardButton::Click(int, int)
{
    if (!manager)
        return false;
    if (clipAction == 1) {
        // The edit line follows the header row; a password copies its stars.
        InputNameButton* line = parent ? dynamic_cast<InputNameButton*>(parent->next) : nullptr;
        if (line)
            manager->host->SetClipboardText(line->name.GetText());
        return true;
    }
    if (clipAction == 2)
        return manager->Paste();
    return false;
}

IM::SearchPhraseContent::SearchPhraseContent(InputManager* owner)
    : manager(owner)
{
}

bool IM::SearchPhraseContent::Draw(Canvas* canvas)
{
    if (manager && !manager->searchPhrase.text.IsEmpty())
        name.Set(manager->searchPhrase.GetText());
    else
        name.Set(Translation::Lookup("Enter search phrase..."));
    return Content::Draw(canvas);
}

IM::EnumSearchPanel::EnumSearchPanel(InputManager* owner)
    : manager(owner)
{
}

bool IM::EnumSearchPanel::Key(int code, int virtualKey, int)
{
    if (code == 0 || !manager)
        return false;
    String phrase(manager->searchPhrase.GetText());
    bool filter = false;
    if (virtualKey) {
        if (code != 46)
            return true;
        phrase.Set("");
        filter = true;
    } else if (code == 8) {
        phrase.RemoveLastChar();
        filter = true;
    } else if (code >= 32 && code <= 255) {
        char byte[2] = { char(code), 0 };
        String typed;
        typed.SetFromCodePage(byte, 1250, 1);
        String upper;
        const char* t = typed.GetText();
        for (const char* p = t; *p; ++p)
            upper.AppendChar(static_cast<unsigned char>(*p) >= '0' ? char(Utf8UpperAt(t, p)) : *p);
        phrase.Append(upper.GetText());
        filter = true;
    } else {
        return false;
    }
    if (filter) {
        manager->searchPhrase.SetText(phrase.GetText());
        bool changed = manager->BuildEnumListInner(phrase.IsEmpty() ? nullptr : phrase.GetText());
        if (manager->openPanel) {
            if (changed)
                manager->openPanel->Layout();
            manager->openPanel->Draw(nullptr);
        }
    }
    return true;
}
