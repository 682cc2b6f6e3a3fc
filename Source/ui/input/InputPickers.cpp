// The editors that are lists and grids rather than keyboards: enumeration
// lists, the symbol and colour pickers, the document and path panels. They
// are built with the lists of the toolkit; until then these kinds open
// nothing and the opening reports false.
#include "ui/input/InputManager.h"

bool InputManager::BuildEnumList()
{
    return false;
}

bool InputManager::BuildEnumListInner(const char*)
{
    return false;
}

bool InputManager::BuildEnumSearchQuertyKeys(Panel*)
{
    return false;
}

bool InputManager::BuildPicker(int)
{
    return false;
}

bool InputManager::BuildDocPanel()
{
    return false;
}

bool InputManager::BuildPathPanel()
{
    return false;
}
