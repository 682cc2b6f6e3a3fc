#include "features/Field.h"

#include "features/CodeList.h"
#include "foundation/CallTrace.h"

#include <cstring>
#include <mutex>

namespace {

// An enumeration keeps its value kind: text fields become enumerations by
// name, the others enumerations by value holding the number their text
// form begins with.
void MakeEnumeration(const Field& field, Property& cell)
{
    cell.SetType(field.Type >= ValueString ? ValueEnumByName : ValueEnumByValue);
}

// A record populated again for the same fields already holds their texts:
// comparing them costs less than copying them. Byte for byte, as a rename
// may change only the case.
void TakeText(String& into, const String& from)
{
    const int n = from.GetCount();
    if (n > 0 && into.GetCount() == n && into.GetCursor() == from.GetCursor()
        && std::memcmp(into.GetData(), from.GetData(), size_t(n)) == 0)
        return;
    into = from;
}

} // namespace

bool Field::Populate(Property& cell, Property* next) const
{
    std::lock_guard<std::mutex> hold(GlobalEnums::GetLock());
    return PopulateHeld(cell, next, GetGlobalEnums());
}

bool Field::PopulateHeld(Property& cell, Property* next, const GlobalEnums& enums) const
{
    if (Encoded && Type == ValueString) {
        // A cell that never had a type holds no value to carry over.
        if (cell.type != ValueNone)
            cell.GetText(); // numbers leave their text form in the text store
        cell.type = ValueEncoded;
    } else {
        cell.SetType(Type);
    }

    const String& label = Alias.IsEmpty() ? Name : Alias;
    TakeText(cell.name, Name);
    TakeText(cell.label, label);
    TakeText(cell.description, label);
    cell.textLimit = Width;
    cell.decimals = Decimals;
    cell.message.Clear();
    cell.hidden = Hidden != 0;

    if (!Codes.IsEmpty()) {
        CallTrace local("Field::Populate-LocalEnums");
        MakeEnumeration(*this, cell);
        cell.FillEnum(Codes.GetText());
    } else {
        // Most projects bind no global lists: no look-up per cell then.
        const CodeList* list = enums.names.GetCount() > 0 ? enums.Find(Name.GetText()) : nullptr;
        if (list) {
            CallTrace global("Field::Populate-GlobalEnums");
            MakeEnumeration(*this, cell);
            cell.items.SetCount(0);
            const String* group = list->codes.GetCount() > 0 ? &list->codes[0].group : nullptr;
            for (const CodeItem& code : list->codes) {
                // A code without a group text belongs to the group before it.
                if (!code.group.IsEmpty() && !(code.group == *group))
                    group = &code.group;
                cell.AddEnumItem(code.value, code.name.GetText(), code.label.GetText(), 0,
                    group->GetText());
            }
        }
    }

    cell.multiSelect = CodeMultiSelect != 0;
    cell.next = next;
    return true;
}
