#include "forestry/ForestryPanelKit.h"

#include "foundation/Value.h"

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

} // namespace forestry_kit
