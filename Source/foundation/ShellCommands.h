#pragma once

#include <functional>

// Who answers a shell command (the ShellCommand numbers of CoreCodes.h).
// The shell registers one handler per number at start, each beside the work
// it does; Core::Invoke runs it. A number nobody answers does nothing and
// answers false, logging the number the first time it is asked for.
using ShellCommandHandler = std::function<bool(int a, int b, const char* text)>;

// Gives number to handler. Refused, with a message, for an empty handler or
// a number that has a handler already.
bool RegisterShellCommand(int number, ShellCommandHandler handler);
// Takes the handler back; false when there was none.
bool UnregisterShellCommand(int number);
// The handler's answer; false when the number has none.
bool RunShellCommand(int number, int a, int b, const char* text);
bool HasShellCommand(int number);
