// Button inputs, the palette key and fresh file names.
#include <algorithm>
#include <cstring>

#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "ui/controls/ButtonBox.h"
#include "gfx/canvas/Canvas.h"
#include "ui/input/InputManager.h"
#include "gfx/symbols/Palette.h"

ButtonInput::ButtonInput()
{
    flags |= ControlFlag::Pressable;
}

bool ButtonInput::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value, ControlFlag::Pressed);

    String empty;
    DrawButtonContent(c, width, height, id, ShownText(name, flags & ControlFlag::TranslateName),
        ShownText(property ? property->description : empty, flags & ControlFlag::TranslateText),
        wideLayout);
    return true;
}

bool ButtonInput::Click(int x, int y)
{
    CallTrace trace("ButtonInput::Click");
    if (target)
        *target = value;
    return Input::Click(x, y);
}

bool ButtonInput::LongClick(int, int)
{
    CallTrace trace("ButtonInput::LongClick");
    if (target)
        *target = value;
    return false;
}

bool InputManager::PaletteKey::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m, H = height - 2 * m;
    const int B = c.baseSize;

    const char* second = ShownText(secondText, flags & ControlFlag::TranslateText);
    int size = std::min({ H / 4, B * 48 / 100, W - H });
    if (size > 0 && HasShowingText(second)) {
        c.FillText(m * 256, (m + H * 7 / 10 + S) * 256, size * 256, second, 0, c.colorSlots[7]);
    }
    const char* shownName = ShownText(name, flags & ControlFlag::TranslateName);
    size = std::min({ H, B * 44 / 100, W - 2 * H });
    if (size > 0 && HasShowingText(shownName)) {
        c.FillText(m * 256, m * 256, size * 256, shownName, 0, c.colorSlots[7]);
    }
    const int n = 2 * H;
    if (!Palette::Find(value) || n <= 0)
        return false;
    Array<uint32_t> colours;
    if (!colours.SetCount(n) || !Palette::GetColors(value, n, colours.GetData(), false))
        return false;
    for (int i = 0; i < n; ++i)
        c.FillRect(m + W - n + i, m, 1, 3 * H / 5, colours[i]);
    return true;
}

namespace NewDocName {

bool GetNewFileName(const char* folder, const char* extension, const String& base, String& result)
{
    CallTrace trace("DerivedControl::NewDocName::GetNewFileName");
    if (base.IsEmpty())
        return false;
    const char* ext = extension ? extension : "";
    const int extLength = int(std::strlen(ext));
    String candidate(base.GetText());
    candidate.Append(ext);
    Array<FileInfo> entries;
    ListFolderFiles(folder, entries, nullptr);
    for (bool again = true; again;) {
        again = false;
        for (int i = 0; i < entries.GetCount(); ++i) {
            const FileInfo& entry = entries[i];
            if (entry.folder || CompareText(entry.name.GetText(), candidate.GetText(), false) != 0)
                continue;
            candidate.Truncate(candidate.GetLength() - extLength);
            String before(candidate.GetText());
            candidate.IncrementNumber(64);
            // The number can no longer grow: no free name is left to find.
            if (CompareText(before.GetText(), candidate.GetText(), true) == 0)
                return false;
            candidate.Append(ext);
            again = true;
            break;
        }
    }
    result.Set(candidate.GetText());
    result.SetCursor(base.GetCursor());
    return true;
}

} // namespace NewDocName
