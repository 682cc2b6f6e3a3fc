#include "editing/ToolCommands.h"

namespace Editing {

bool CommitSplitMerge()
{
    return false;
}

} // namespace Editing
