#include "features/Field.h"

#include "features/CodeList.h"
#include "foundation/CallTrace.h"

#include <mutex>

namespace {

// An enumeration keeps its value kind: text fields become enumerations by
// name, the others enumerations by value holding the number their text
// form begins with.
void MakeEnumeration(const Field& field, Property& cell)
{
    cell.SetType(field.Type >= ValueString ? ValueEnumByName : ValueEnumByValue);
}

} // namespace

bool Field::Populate(Property& cell, Property* next) const
{
    CallTrace trace("Field::Populate");
    if (Encoded && Type == ValueString) {
        // A cell that never had a type holds no value to carry over.
        if (cell.type != ValueNone)
            cell.GetText(); // numbers leave their text form in the text store
        cell.type = ValueEncoded;
    } else {
        cell.SetType(Type);
    }

    cell.name = Name;
    cell.label = Alias.IsEmpty() ? Name : Alias;
    cell.description = cell.label;
    cell.textLimit = Width;
    cell.decimals = Decimals;
    cell.message.Clear();
    cell.hidden = Hidden != 0;

    if (!Codes.IsEmpty()) {
        CallTrace local("Field::Populate-LocalEnums");
        MakeEnumeration(*this, cell);
        cell.FillEnum(Codes.GetText());
    } else {
        std::lock_guard<std::mutex> hold(GlobalEnums::GetLock());
        const CodeList* list = GetGlobalEnums().Find(Name.GetText());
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
