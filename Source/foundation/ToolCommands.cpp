#include "foundation/ToolCommands.h"

#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/String.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Owner {
    int first;
    int last;
    std::shared_ptr<ToolCommandHandler> handler;
};

struct Registry {
    std::mutex lock;
    std::vector<Owner> owners;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry; // lives past every static destructor
    return *registry;
}

String RangeText(int first, int last)
{
    String text;
    text.AppendInt(first);
    if (last != first) {
        text.Append("-");
        text.AppendInt(last);
    }
    return text;
}

bool Refuse(const char* why, int first, int last)
{
    String detail(why);
    detail.Append(": ");
    detail.Append(RangeText(first, last).GetText());
    LogMessage(LogError, "Tool commands not registered!", detail.GetText());
    return false;
}

} // namespace

bool RegisterToolCommands(int first, int last, ToolCommandHandler handler)
{
    if (!handler)
        return Refuse("No handler", first, last);
    if (last < first)
        return Refuse("Backwards range", first, last);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Owner& o : r.owners) {
        if (first <= o.last && o.first <= last) {
            String why("Already owned by ");
            why.Append(RangeText(o.first, o.last).GetText());
            return Refuse(why.GetText(), first, last);
        }
    }
    r.owners.push_back({first, last, std::make_shared<ToolCommandHandler>(std::move(handler))});
    return true;
}

bool UnregisterToolCommands(int first, int last)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (size_t i = 0; i < r.owners.size(); ++i) {
        if (r.owners[i].first == first && r.owners[i].last == last) {
            r.owners.erase(r.owners.begin() + long(i));
            return true;
        }
    }
    return false;
}

namespace {

std::shared_ptr<ToolCommandHandler> OwnerOf(int code)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Owner& o : r.owners) {
        if (code >= o.first && code <= o.last)
            return o.handler;
    }
    return nullptr;
}

} // namespace

int RunToolCommand(int code, int flag, const char* text)
{
    // Run without the lock: a handler may register or run other commands.
    std::shared_ptr<ToolCommandHandler> handler = OwnerOf(code);
    if (handler)
        return (*handler)(code, flag, text);
    String what("Tool command ");
    what.AppendInt(code);
    return ReportNotAvailable(what.GetText()), 0;
}

bool HasToolCommand(int code)
{
    return OwnerOf(code) != nullptr;
}
