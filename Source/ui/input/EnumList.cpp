// Enumeration lists: the item keys, groups, multiple choice, the search
// keyboard and the switch from a list to an expression.
#include "ui/controls/ButtonBox.h"
#include "ui/input/EnumList.h"

#include <cstring>

#include "foundation/CallTrace.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/TextChars.h"
#include "ui/surface/Surface.h"
#include "ui/widgets/SectionWidgets.h"

using IM = InputManager;

namespace {

constexpr int kIconClose = 18;
constexpr int kIconChecked = 9;
constexpr int kIconEmpty = 1;
constexpr int kGroupMaximum = 9;

// Shift, Back, Alt as control codes; a blank is the two-slot space.
// clang-format off
const char* const kSearchRows[2][30] = {
    { "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P",
      "A", "S", "D", "F", "G", "H", "J", "K", "L", "\x08",
      "\x07", "Z", "X", "C", "V", "B", "N", "M", " ", " " },
    { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
      "Á", "É", "Í", "Ó", "Ö", "Ő", "Ú", "Ü", "Ű", "\x08",
      "\x07", "Ä", "Ë", "ß", "Ě", "Ő", "Ž", "Ü", " ", " " },
};
// clang-format on

Panel* DirectChild(Panel* panel, const char* childName)
{
    for (Control* c = panel ? panel->firstChild : nullptr; c; c = c->next)
        if (CompareText(c->name.GetText(), childName, false) == 0)
            return dynamic_cast<Panel*>(c);
    return nullptr;
}

// Whether one of the comma-separated parts of list equals name (folded).
bool ListHoldsName(const char* list, const char* name)
{
    String part;
    const char* start = list;
    for (const char* p = list;; ++p) {
        if (*p != ',' && *p != 0)
            continue;
        part.Clear();
        for (const char* q = start; q < p; ++q)
            part.AppendChar(*q);
        if (CompareText(part.GetText(), name, false) == 0)
            return true;
        if (*p == 0)
            return false;
        start = p + 1;
    }
}

bool IsMultiChoice(const Property& p)
{
    return p.multiSelect && (p.type == ValueString || p.type == ValueEnumByName);
}

// Appends text folded byte by byte as the case-insensitive comparisons
// fold it, each byte against its own predecessor.
void AppendFolded(String& out, const char* text)
{
    for (const char* p = text; *p; ++p)
        out.AppendChar(char(Utf8UpperAt(text, p)));
}

// The list of item keys. Long code lists are searched letter by letter, so
// it keeps the keys a refill takes away for the next refill, and the
// items' texts folded once, instead of allocating and folding per key. The
// whole flat list is put aside as it is while a phrase filters it, so that
// emptying the phrase brings it back without a refill.
class EnumListPanel : public Panel {
public:
    ~EnumListPanel() override
    {
        for (int i = 0; i < spare.GetCount(); ++i)
            delete spare[i];
        DropWhole();
    }

    // Takes every child away: item keys are kept for reuse, the whole flat
    // list as it is when keepWhole.
    void Empty(bool keepWhole, const Array<uint8_t>& ticks)
    {
        if (keepWhole && showsWhole) {
            DropWhole();
            // A key still held down is let go, as a refill would.
            if (pressedChild)
                pressedChild->flags &= ~ControlFlag::Pressed;
            whole = firstChild;
            wholeLast = lastChild;
            wholeTicks = ticks;
            firstChild = lastChild = pressedChild = nullptr;
        }
        Control* c = firstChild;
        firstChild = lastChild = pressedChild = nullptr;
        while (c) {
            Control* following = c->next;
            c->parent = nullptr;
            c->next = nullptr;
            IM::EnumKey* key = dynamic_cast<IM::EnumKey*>(c);
            if (!key || !spare.Add(key))
                delete c;
            c = following;
        }
        scrollOffset = 0;
        scrollToIndex = 0;
        showsWhole = false;
    }

    // Shows the whole flat list put aside for count items again, its ticks
    // as they are now; false when there is none.
    bool RestoreWhole(int count, const Array<uint8_t>& ticks)
    {
        if (!whole || wholeItems != count || firstChild)
            return false;
        firstChild = whole;
        lastChild = wholeLast;
        whole = wholeLast = nullptr;
        showsWhole = true;
        wholeBack = true;
        // Only a multiple choice changes ticks while filtered.
        if (wholeTicks.GetCount() != ticks.GetCount()
            || std::memcmp(wholeTicks.GetData(), ticks.GetData(), size_t(ticks.GetCount())) != 0)
            for (Control* c = firstChild; c; c = c->next)
                if (IM::EnumKey* key = dynamic_cast<IM::EnumKey*>(c))
                    key->ticked = key->value >= 0 && key->value < ticks.GetCount() ? ticks[key->value] : 0;
        return true;
    }

    // Marks the list as the whole flat list of count items, built afresh.
    void ShowsWhole(int count)
    {
        DropWhole();
        showsWhole = true;
        wholeItems = count;
        laidOut = false;
    }

    // The whole list back in a list of the size it was laid out at keeps
    // its rows where they were: laying them out again gives the same.
    bool Layout() override
    {
        const bool back = wholeBack;
        wholeBack = false;
        Canvas* canvas = GetCanvas(nullptr);
        const int base = canvas ? canvas->baseSize : 0;
        if (back && showsWhole && laidOut && base != 0 && base == laidBase && width == laidWidth
            && height == laidHeight && flags == laidFlags && vertical == laidVertical) {
            contentLength = laidLength;
            if (scrollToIndex)
                ScrollToChild(scrollToIndex);
            else
                ClampScroll();
            return true;
        }
        const bool done = Panel::Layout();
        // Kept while a search is shown, for the whole list put aside.
        if (showsWhole) {
            laidOut = done;
            laidBase = base;
            laidWidth = width;
            laidHeight = height;
            laidFlags = flags;
            laidVertical = vertical;
            laidLength = contentLength;
        }
        return done;
    }

    // The number of rows of the whole list shown.
    int WholeRows() const { return wholeRows; }
    void SetWholeRows(int rows) { wholeRows = rows; }

    IM::EnumKey* TakeKey(InputManager* manager)
    {
        const int n = spare.GetCount();
        if (n == 0)
            return new IM::EnumKey(manager);
        IM::EnumKey* key = spare[n - 1];
        spare.SetCount(n - 1);
        key->flags = 0x300 | ControlFlag::Pressable;
        key->id = 0;
        key->x = key->y = key->width = key->height = 0;
        key->ticked = 0;
        return key;
    }

    // For every item, which text holds the phrase: 1 name, 2 label, 3
    // extra text, 0 none; as Property::MatchEnumItem answers. One scan of
    // all folded texts, so a key costs the same whatever the list's length.
    bool MatchAll(const Property& p, const char* phrase, Array<uint8_t>& found)
    {
        const int count = p.GetEnumCount();
        if (!Prepare(p) || !found.SetCount(count))
            return false;
        for (int i = 0; i < count; ++i)
            found[i] = 0;
        String needle;
        AppendFolded(needle, phrase);
        const size_t n = size_t(needle.GetLength());
        const int total = folded.GetCount();
        if (n == 0 || total == 0)
            return true;
        const char* base = folded.GetData();
        const char* end = base + total;
        const char* text = needle.GetText();
        int field = 0;
        for (const char* at = base; size_t(end - at) >= n;) {
            at = static_cast<const char*>(std::memchr(at, text[0], size_t(end - at) - n + 1));
            if (!at)
                break;
            if (std::memcmp(at + 1, text + 1, n - 1) != 0) {
                ++at;
                continue;
            }
            // Fields start in ascending order: walk on to the one holding at.
            const int place = int(at - base);
            while (field + 1 < int(starts.GetCount()) && starts[field + 1] <= place)
                ++field;
            const int item = field / 3;
            const uint8_t which = uint8_t(field % 3 + 1);
            if (item < count && (found[item] == 0 || which < found[item]))
                found[item] = which;
            // The rest of this field cannot change its answer.
            at = base + (field + 1 < int(starts.GetCount()) ? starts[field + 1] : total);
        }
        return true;
    }

private:
    // The folded texts, each field ended by a NUL that no phrase holds;
    // an absent text is an empty field that nothing matches.
    bool Prepare(const Property& p)
    {
        const int count = p.GetEnumCount();
        if (preparedCount == count)
            return true;
        folded.SetCount(0);
        if (!starts.SetCount(count * 3))
            return false;
        EnumItem item;
        String fold;
        for (int i = 0; i < count; ++i) {
            p.GetEnumItem(i, item);
            const String* texts[3] = { &item.name, &item.label, &item.extraText };
            for (int f = 0; f < 3; ++f) {
                starts[i * 3 + f] = folded.GetCount();
                fold.Clear();
                if (!texts[f]->IsAbsent())
                    AppendFolded(fold, texts[f]->GetText());
                const int length = fold.GetLength();
                const int at = folded.GetCount();
                if (!folded.SetCount(at + length + 1))
                    return false;
                if (length > 0)
                    std::memcpy(folded.GetData() + at, fold.GetText(), size_t(length));
                folded[at + length] = 0;
            }
        }
        preparedCount = count;
        return true;
    }

    void DropWhole()
    {
        for (Control* c = whole; c;) {
            Control* following = c->next;
            c->parent = nullptr;
            delete c;
            c = following;
        }
        whole = wholeLast = nullptr;
    }

    Array<IM::EnumKey*> spare;
    // The whole flat list put aside, first and last key, with the ticks
    // it showed; none while shown.
    Control* whole = nullptr;
    Control* wholeLast = nullptr;
    Array<uint8_t> wholeTicks;
    int wholeItems = -1;
    int wholeRows = 0;
    bool showsWhole = false;
    // Brought back since the last layout.
    bool wholeBack = false;
    // The last layout of the whole list and what it depended on.
    bool laidOut = false;
    int laidBase = 0;
    int laidWidth = 0;
    int laidHeight = 0;
    uint32_t laidFlags = 0;
    uint8_t laidVertical = 0;
    int laidLength = 0;
    Array<char> folded;
    Array<int> starts;
    int preparedCount = -1;
};

} // namespace

void InputManager::DropEnumPanel()
{
    if (!enumPanel)
        return;
    for (int i = 0; i < panels.GetCount(); ++i)
        if (panels[i]->editor == enumPanel)
            panels[i]->editor = nullptr;
    DropCached(enumPanel);
}

bool InputManager::OpenListEditor(
    Panel* editor, const char* childName, uint32_t openFlags, int widthUnits, int heightUnits)
{
    if (!editor || !surface || !currentInput || !currentInput->property)
        return false;
    // One editor at a time.
    if (openPanel && openPanel->parent)
        openPanel->Close(false, true);
    ReleaseClosedPanels();
    InputPanel* panel = new InputPanel(this);
    if (!panels.Add(panel)) {
        delete panel;
        return false;
    }
    panel->name.Set("inputPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 1;
    if (InputCloseButton* header = dynamic_cast<InputCloseButton*>(editor->firstChild)) {
        header->name.Assign(currentInput->property->label);
        header->secondText.Assign(currentInput->property->description);
    }
    DetachControl(editor);
    editor->flags &= ~(ControlFlag::Hidden | ControlFlag::Popup);
    panel->Add(editor, 0, childName, 100);
    panel->editor = editor;
    editor->vertical = 1;
    editor->flags |= ControlFlag::Vertical;
    editor->noScrolling = 1;
    if (!surface->Open(panel, openFlags, widthUnits, heightUnits, 0, 0))
        return false;
    openPanel = panel;
    return true;
}

void InputManager::CommitNumber(int number)
{
    if (Property* p = EditedProperty()) {
        if (p->GetKind() == ValueKind::Text) {
            String text;
            text.AppendInt(number);
            p->SetText(text.GetText());
        } else {
            p->SetInt(number);
        }
    }
    FinishCommit();
}

bool InputManager::BuildEnumList()
{
    CallTrace trace("InputManager::BuildEnumList");
    Property* p = EditedProperty();
    if (!p)
        return false;
    DropEnumPanel();
    searchPhrase.SetText("");

    // The ticks start from the stored text; the list keeps them from then on.
    const int count = p->GetEnumCount();
    if (!enumTicks.SetCount(count))
        return false;
    const char* stored = p->GetText();
    String itemName;
    for (int i = 0; i < count; ++i) {
        p->GetEnumByIndex(i, nullptr, &itemName, nullptr, nullptr, nullptr);
        enumTicks[i] = stored && stored[0] && ListHoldsName(stored, itemName.GetText()) ? 1 : 0;
    }

    enumPanel = new Panel;
    enumPanel->name.Set("Input");
    enumPanel->noScrolling = 1;
    InputCloseButton* header = new InputCloseButton(this);
    enumPanel->AddButton(header, kIconClose, nullptr, 1, "", 0, nullptr, 0, 1);
    header->searchHeader = (currentInput->flags & ControlFlag::TranslateItems) ? 0 : 1;
    if (!BuildEnumListInner(nullptr))
        return false;
    if (p->multiSelect)
        enumPanel->AddButton(new AddMultiSelectCodesButton(this), kIconChecked, "OK", 1, "Set selected codes",
            0, nullptr, 0, 1);
    return OpenListEditor(enumPanel, "EnumInput", ControlFlag::Popup | ControlFlag::Exclusive, 7, 11);
}

bool InputManager::BuildEnumListInner(const char* phrase)
{
    CallTrace trace("InputManager::BuildEnumListInner");
    Property* p = EditedProperty();
    if (!enumPanel || !p || !currentInput)
        return false;
    if (phrase && !phrase[0])
        phrase = nullptr;
    EnumItem first;
    const bool groupedItems = p->GetEnumItem(0, first) && !first.extraText.IsEmpty();
    EnumListPanel* list = dynamic_cast<EnumListPanel*>(DirectChild(enumPanel, "EnumListPanel"));
    if (list)
        list->Empty(phrase && !groupedItems, enumTicks);
    else
        list = static_cast<EnumListPanel*>(
            enumPanel->AddPanel(new EnumListPanel, 0, "EnumListPanel", 100, true, false, false));
    Array<uint8_t> matches;
    if (phrase && !list->MatchAll(*p, phrase, matches))
        return false;

    const uint32_t inputFlags = currentInput->flags;
    const bool translateItems = inputFlags & ControlFlag::TranslateItems;
    const bool multiChoice = IsMultiChoice(*p);
    const int count = p->GetEnumCount();
    if (enumTicks.GetCount() != count && !enumTicks.SetCount(count))
        return false;

    // The whole flat list comes back as it was put aside.
    if (!phrase && !groupedItems && list->RestoreWhole(count, enumTicks)) {
        const int rows = list->WholeRows();
        list->scrollToIndex = selectedEnumIndex < 1 || selectedEnumIndex >= rows ? 0 : selectedEnumIndex;
        return true;
    }

    const bool grouped = !phrase && groupedItems;
    AccordionPanel* group = nullptr;
    int groupNumber = 0;
    int selectedGroup = -1, selectedInGroup = 0, groupIndex = -1, selectedRow = -1;
    int rowsInGroup = 0, row = 0;
    auto newGroup = [&](const String& text) {
        group = new AccordionPanel;
        String groupName("AccPanel");
        groupName.AppendInt(groupNumber);
        list->AddPanel(group, 0, groupName.GetText(), 1, true, false, true);
        group->maximumSize = kGroupMaximum;
        group->header->name.Assign(text);
        group->header->ChangeFlags(ControlFlag::TranslateName, translateItems ? 1 : 0);
        group->header->ChangeFlags(ControlFlag::TranslateText, 0);
        ++groupIndex;
        rowsInGroup = 0;
    };
    if (grouped)
        newGroup(first.extraText);

    String second;
    for (int i = 0; i < count; ++i) {
        int found = 0;
        if (phrase) {
            found = matches[i];
            if (!found)
                continue;
        }
        // Read in place: a long list is refilled at every typed letter.
        if (i >= p->items.GetCount())
            break;
        const EnumItem& item = p->items[i];
        EnumKey* key = list->TakeKey(this);
        key->multiChoice = multiChoice ? 1 : 0;
        key->ticked = enumTicks[i];
        key->code = item.value;
        key->codeText.Set(item.name.GetText());
        if (!translateItems)
            key->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
        const char* secondShown
            = CompareText(item.label.GetText(), item.name.GetText(), false) == 0 ? "" : item.label.GetText();

        if (grouped && !item.extraText.IsEmpty()
            && CompareText(item.extraText.GetText(), group->header->name.GetText(), true) != 0) {
            ++groupNumber;
            newGroup(item.extraText);
        }
        if (!grouped && found == 3) {
            String composed(ShownText(item.label, inputFlags & ControlFlag::TranslateText));
            composed.Append(" - ");
            composed.Append(Translation::Lookup(item.extraText.GetText()));
            second.TakeOver(composed);
            secondShown = second.GetText();
        }
        Panel* holder = grouped ? static_cast<Panel*>(group) : list;
        holder->AddButton(key, item.extra, item.name.GetText(), 1, secondShown, i, &selectedEnumIndex, 0, 1);
        if (i == selectedEnumIndex) {
            selectedGroup = groupIndex;
            selectedInGroup = rowsInGroup;
            selectedRow = row;
        }
        ++rowsInGroup;
        ++row;
    }

    // Show the current item.
    if (grouped) {
        if (selectedGroup >= 0) {
            int index = 0;
            for (Control* c = list->firstChild; c; c = c->next, ++index) {
                AccordionPanel* g = dynamic_cast<AccordionPanel*>(c);
                if (!g || index != selectedGroup)
                    continue;
                int wanted = 1;
                for (Control* k = g->subPanel->firstChild; k; k = k->next)
                    wanted += k->sizeSpec;
                g->sizeSpec = wanted < kGroupMaximum ? wanted : kGroupMaximum;
                list->scrollToIndex = index;
                g->subPanel->scrollToIndex = selectedEnumIndex < 1 ? 0 : selectedInGroup;
            }
        }
    } else {
        list->scrollToIndex = selectedEnumIndex < 1 || selectedRow < 0 ? 0 : selectedRow;
    }
    if (!phrase && !grouped) {
        list->ShowsWhole(count);
        list->SetWholeRows(row);
    }
    return true;
}

bool InputManager::BuildEnumSearchQuertyKeys(Panel* searchPanel)
{
    if (!searchPanel)
        return true;
    shiftState = 0;
    SearchPhraseContent* phrase = new SearchPhraseContent(this);
    searchPanel->Add(phrase, 0, "Search phrase", 16);
    phrase->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
    for (int r = 0; r < 3; ++r) {
        Panel* row = searchPanel->AddPanel(new Panel, 0, "Row", 28, false, false, true);
        for (int s = 0; s < 10;) {
            const char* slot = kSearchRows[0][r * 10 + s];
            AddSearchKey(row, slot, slot[0] == ' ' ? 20 : 10);
            s += slot[0] == ' ' ? 2 : 1;
        }
    }
    return true;
}

void InputManager::AddSearchKey(Panel* row, const char* character, int size)
{
    if (!row || !character)
        return;
    int icon = 0;
    const char* keyName = character;
    switch (character[0]) {
    case 7:
        icon = 29;
        keyName = "Shift";
        break;
    case 8:
        icon = 27;
        keyName = "Back";
        break;
    case 11:
        icon = 30;
        keyName = "Alt";
        break;
    case ' ':
        icon = 32;
        keyName = "Space";
        break;
    default:
        break;
    }
    SearchInputKey* key = new SearchInputKey(this);
    row->Add(key, icon, keyName, size);
    key->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
}

bool InputManager::SetSearchKeyLabels(int state, Panel* searchPanel)
{
    shiftState = state;
    if (state != 0 && state != 1)
        return true;
    if (!searchPanel || !searchPanel->firstChild)
        return false;
    Control* row = searchPanel->firstChild->next;
    for (int r = 0; r < 3 && row; ++r, row = row->next) {
        Panel* keys = dynamic_cast<Panel*>(row);
        if (!keys)
            return false;
        Control* key = keys->firstChild;
        for (int s = 0; s < 10 && key; key = key->next) {
            const char* slot = kSearchRows[state][r * 10 + s];
            if (static_cast<unsigned char>(slot[0]) > 32)
                key->name.Set(slot);
            s += slot[0] == ' ' ? 2 : 1;
        }
    }
    return true;
}

bool InputManager::OpenExprFromEnum(Panel* parent, Input* input)
{
    CallTrace trace("InputManager::OpenExprFromEnum");
    if (!input || !input->property)
        return false;
    Property* p = input->property;
    if (Surface* root = dynamic_cast<Surface*>(parent))
        surface = root;
    currentInput = input;
    isOpen = 1;
    const int kind = p->type;
    // The number becomes its text so the expression starts from it; the
    // null number leaves the text as it is.
    if (p->GetKind() == ValueKind::Integer && p->integer != NoIntValue) {
        String text;
        text.AppendInt(p->integer);
        p->text.Set(text.GetText());
    } else if (p->GetKind() == ValueKind::Real && p->real != NoRealValue) {
        String text;
        text.AppendReal(p->real, 12, false);
        p->text.Set(text.GetText());
    }
    p->type = ValueExpression;
    if (!OpenKeyboard(input, ValueExpression)) {
        p->SetType(kind);
        return false;
    }
    openPanel->restoreProperty = p;
    openPanel->restoreKind = kind;
    openPanel->flags &= ~ControlFlag::Exclusive;
    return true;
}

IM::EnumKey::EnumKey(InputManager* owner)
    : manager(owner)
{
}

bool IM::EnumKey::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas || !manager)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, manager->selectedEnumIndex == value, ControlFlag::Pressed);

    const int e = BoxMargin(c);
    const int W = width - 2 * e, H = height - 2 * e;
    const int l = H * 7 / 10, m = H - l;
    const Input* input = manager->currentInput;
    const Property* p = manager->EditedProperty();
    const bool multi = p && p->multiSelect;
    const char* shownName = ShownText(name, flags & ControlFlag::TranslateName);
    const char* second = ShownText(secondText, flags & ControlFlag::TranslateText);
    if (input && input->expressionAllowed && p && CompareText(name.GetText(), "Expression", true) == 0)
        second = p->GetText() ? p->GetText() : "";

    const bool noFlags = !input || !(input->flags & ControlFlag::TranslateItems);
    if (!id && noFlags && !multi && l > 0 && int64_t(c.TextWidth(shownName, l * 256, 0)) > int64_t(W) * 256) {
        c.DrawTextInBox(e, e, W, H, shownName, TextStyle {SlotButtonText, AlignTopLeft, 44, TextWrap, 0});
        c.DrawTextInBox(e, e + l, W, m, second, TextStyle {SlotButtonText, AlignBottomRight, 25, TextKeepStart, 0});
        return true;
    }
    c.DrawTextInBox(e, e + l, W, m, second, TextStyle {SlotButtonText, AlignBottomLeft, 25, TextKeepStart, 0});
    int nameX = e, nameW = W;
    if (id) {
        c.DrawIcon(e, e, l, l, id, SlotButtonText, 0);
        nameX += l;
        nameW -= l;
    }
    if (multi) {
        c.DrawIcon(e + W - l, e, l, l, ticked ? kIconChecked : kIconEmpty, SlotButtonText, 0);
        nameW -= l;
    }
    c.DrawTextInBox(nameX, e, nameW, l, shownName, TextStyle {SlotButtonText, AlignMiddleLeft, 44, TextWrap, 0});
    return true;
}

bool IM::EnumKey::Click(int, int)
{
    CallTrace trace("InputManager::EnumKey::Click");
    if (!manager)
        return false;
    Property* p = manager->EditedProperty();
    Input* input = manager->currentInput;
    if (!p || !input)
        return false;
    const int previous = manager->selectedEnumIndex;
    manager->selectedEnumIndex = value;
    if (multiChoice) {
        ticked = ticked ? 0 : 1;
        if (value >= 0 && value < manager->enumTicks.GetCount())
            manager->enumTicks[value] = ticked;
        // The old current item loses its pressed look too.
        if (Panel* list = DirectChild(manager->enumPanel, "EnumListPanel"))
            if (Control* old = previous != value ? list->FindByValue(previous) : nullptr)
                old->Draw(nullptr);
        Draw(nullptr);
        return true;
    }
    if (input->expressionAllowed && CompareText(name.GetText(), "Expression", true) == 0) {
        if (manager->openPanel)
            manager->openPanel->Close(false, true);
        return manager->OpenExprFromEnum(dynamic_cast<Panel*>(GetRoot()), input);
    }
    if (p->type == ValueEnumByValue) {
        p->SetInt(code);
    } else {
        p->SetText(codeText.GetText());
    }
    manager->FinishCommit();
    return true;
}

IM::AddMultiSelectCodesButton::AddMultiSelectCodesButton(InputManager* owner)
    : manager(owner)
{
}

void IM::AddMultiSelectCodesButton::CollectSelected(Panel*, String& out)
{
    // Every ticked item in list order, also those a search hides now.
    out.Set("");
    const Property* p = manager ? manager->EditedProperty() : nullptr;
    if (!p)
        return;
    String itemName;
    bool first = true;
    for (int i = 0; i < manager->enumTicks.GetCount(); ++i) {
        if (!manager->enumTicks[i] || !p->GetEnumByIndex(i, nullptr, &itemName, nullptr, nullptr, nullptr))
            continue;
        if (!first)
            out.Append(",");
        out.Append(itemName.GetText());
        first = false;
    }
}

bool IM::AddMultiSelectCodesButton::Click(int, int)
{
    CallTrace trace("InputManager::AddMultiSelectCodesButton::Click");
    if (!manager || !manager->enumPanel)
        return false;
    Property* p = manager->EditedProperty();
    if (!p)
        return false;
    String joined;
    CollectSelected(DirectChild(manager->enumPanel, "EnumListPanel"), joined);
    p->SetText(joined.GetText());
    manager->FinishCommit();
    return true;
}

IM::SearchInputKey::SearchInputKey(InputManager* owner)
    : InputKey(owner)
{
}

bool IM::SearchInputKey::Click(int, int)
{
    CallTrace trace("InputManager::SearchInputKey::Click");
    if (!manager || !parent)
        return false;
    Panel* searchPanel = dynamic_cast<Panel*>(parent->parent);
    String phrase(manager->searchPhrase.GetText());
    switch (id) {
    case 27:
        phrase.RemoveLastChar();
        break;
    case 29:
        manager->SetSearchKeyLabels(manager->shiftState == 0 ? 1 : 0, searchPanel);
        if (searchPanel)
            searchPanel->Draw(nullptr);
        return true;
    case 32:
        phrase.Append(" ");
        break;
    default:
        phrase.Append(name.GetText());
        break;
    }
    manager->searchPhrase.SetText(phrase.GetText());
    if (manager->BuildEnumListInner(phrase.GetText()) && manager->openPanel) {
        manager->openPanel->Layout();
        manager->openPanel->Draw(nullptr);
    }
    return true;
}
