#include "foundation/ShellCommands.h"

#include "foundation/LogWriter.h"
#include "foundation/String.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct ShellRegistry {
    std::mutex lock;
    std::map<int, std::shared_ptr<ShellCommandHandler>> handlers;
    // Numbers asked for without a handler, so a caller in a loop logs once.
    std::set<int> missingLogged;
};

ShellRegistry& TheShellRegistry()
{
    static ShellRegistry* registry = new ShellRegistry; // lives past every static destructor
    return *registry;
}

bool RefuseShellCommand(const char* why, int number)
{
    String detail(why);
    detail.Append(": ");
    detail.AppendInt(number);
    LogMessage(LogError, "Shell command not registered!", detail.GetText());
    return false;
}

std::shared_ptr<ShellCommandHandler> HandlerOf(int number)
{
    ShellRegistry& r = TheShellRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.handlers.find(number);
    return found == r.handlers.end() ? nullptr : found->second;
}

} // namespace

bool RegisterShellCommand(int number, ShellCommandHandler handler)
{
    if (!handler)
        return RefuseShellCommand("No handler", number);
    ShellRegistry& r = TheShellRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.handlers.count(number))
        return RefuseShellCommand("Already has a handler", number);
    r.handlers[number] = std::make_shared<ShellCommandHandler>(std::move(handler));
    return true;
}

bool UnregisterShellCommand(int number)
{
    ShellRegistry& r = TheShellRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.handlers.erase(number) > 0;
}

bool RunShellCommand(int number, int a, int b, const char* text)
{
    // Run without the lock: a handler may run other shell commands.
    if (std::shared_ptr<ShellCommandHandler> handler = HandlerOf(number))
        return (*handler)(a, b, text);
    ShellRegistry& r = TheShellRegistry();
    bool first;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        first = r.missingLogged.insert(number).second;
    }
    if (first) {
        String what("Shell command ");
        what.AppendInt(number);
        LogMessage(LogNote, "Shell command not available", what.GetText());
    }
    return false;
}

bool HasShellCommand(int number)
{
    return HandlerOf(number) != nullptr;
}
