// The document and path panels. They are built with the file panels of
// the toolkit; until then these kinds open nothing and the opening
// reports false.
#include "ui/input/InputManager.h"

bool InputManager::BuildDocPanel()
{
    return false;
}

bool InputManager::BuildPathPanel()
{
    return false;
}
