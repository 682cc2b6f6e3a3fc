#pragma once

#include "foundation/ShellContext.h"

namespace Editing {

// The shell hands its context (the map, the main view, the side panel) to
// the editing library when it lays out its window and takes it back (null)
// before the view goes; Shell() answers it, or an empty one before that.
void UseShell(ShellContext* shell);
ShellContext& Shell();

// The tool-command operation behind Core: a long press on a command that
// ignores it answers true at once; a code with an owner runs it; a code no
// handler exists for (tool-bar items acting on their own, numbers outside
// the table) refreshes the tool buttons and answers true; a command that has
// a handler in the table but no owner registered says "not available" and
// answers 0.
int ExecToolCommand(int code, int flag, const char* text);

// Registers the drawing, survey, stake-out and GIS editing commands this
// library owns; false when any range was refused (the others stay).
bool RegisterEditingCommands();
void UnregisterEditingCommands();

// The tool buttons of the main view refreshed; always 1.
int CommonEnding();

// Replaces the GIS layer's records the main view's split and merge geometry
// touches; true when records were created and the layer saved.
bool CommitSplitMerge();

} // namespace Editing
