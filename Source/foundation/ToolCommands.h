#pragma once

#include <functional>

// Who answers a tool command. Each subsystem that owns commands registers
// their codes once at start; Core's tool-command operation runs the owner.
// A code nobody owns (its owner failed to register, or a test left it out)
// does nothing and says so, so a caller never takes it for done.
using ToolCommandHandler = std::function<int(int code, int flag, const char* text)>;

// Gives the codes first..last to handler. Refused, with a message, for an
// empty handler, a backwards range or a code that has an owner already.
bool RegisterToolCommands(int first, int last, ToolCommandHandler handler);
// Takes back a range exactly as it was registered; false when none was.
bool UnregisterToolCommands(int first, int last);
// The owner's answer; 0 after a "not available" message when the code has
// no owner.
int RunToolCommand(int code, int flag, const char* text);
bool HasToolCommand(int code);
