// Rows with a check box and the list in which one stroke down the check
// column checks or unchecks many rows.
#include "ui/widgets/CheckList.h"

#include <algorithm>

CheckContent::CheckContent()
{
    secondIcon = kIconCheckBoxEmpty;
}

void CheckContent::SetChecked(bool checked)
{
    secondIcon = CheckBoxIcon(checked);
}

bool CheckContent::IsChecked() const
{
    return secondIcon == kIconCheckBoxTicked;
}

bool CheckListPanel::Drag(int px, int py, int dx, int dy)
{
    if (!firstChild || scrolling)
        return Panel::Drag(px, py, dx, dy);
    const bool inColumn = px > firstChild->width - firstChild->height || checkDrag != -1;
    if (!inColumn)
        return Panel::Drag(px, py, dx, dy);
    const int at = py + scrollOffset;
    if (checkDrag == -1) {
        // The row the stroke began on decides, else the one under the pointer.
        for (int probe : { at - dy, at }) {
            for (Control* c = firstChild; c && checkDrag == -1; c = c->next) {
                CheckContent* row = dynamic_cast<CheckContent*>(c);
                if (row && row->checkable && row->y < probe && probe < row->y + row->height)
                    checkDrag = row->IsChecked() ? 0 : 1;
            }
            if (checkDrag != -1)
                break;
        }
    }
    if (checkDrag == -1)
        return Panel::Drag(px, py, dx, dy);
    // Every row between the last pointer place and this one: a quick stroke
    // skips no row.
    const int low = std::min(at - dy, at), high = std::max(at - dy, at);
    for (Control* c = firstChild; c; c = c->next) {
        CheckContent* row = dynamic_cast<CheckContent*>(c);
        if (row && row->checkable && row->y <= high && low < row->y + row->height)
            row->SetChecked(checkDrag == 1);
    }
    Draw(nullptr);
    return true;
}

bool CheckListPanel::Release(int px, int py)
{
    checkDrag = -1;
    return Panel::Release(px, py);
}
