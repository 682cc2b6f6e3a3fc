#include "forestry/ForestryPanelKit.h"

#include "foundation/Core.h"
#include "foundation/Value.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

#include <cmath>

namespace forestry_kit {

void StoreByKind(Property& p, double v)
{
    switch (p.GetKind()) {
    case ValueKind::Integer:
        p.SetInt(TruncateToInt(v));
        break;
    case ValueKind::Real:
        p.SetReal(v);
        break;
    case ValueKind::Text: {
        String text;
        text.AppendReal(v, 12, false);
        p.SetText(text.GetText());
        break;
    }
    }
}

String PropText(const Property& p)
{
    const char* t = p.GetText();
    return String(t ? t : "");
}

double PropNumber(const Property& p)
{
    const double v = p.GetReal();
    return std::isfinite(v) ? v : 0;
}

void AddListHeader(Panel* list, const char* title, const char* text)
{
    auto* header = new CloseButton;
    list->AddButton(header, 27, title, 1, text, 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateText);
}

Panel* RenewRows(Panel* list, Panel*& rows, const char* name)
{
    if (!rows)
        rows = list->AddPanel(new Panel, 0, name, 100, true, false, false);
    else
        rows->DeleteChildren();
    return rows;
}

void ShowRows(Panel* list)
{
    list->Layout();
    GetCore().ScheduleRedraw();
}

} // namespace forestry_kit
