#include "foundation/ShellHooks.h"

ShellHooks& GetShellHooks()
{
    static ShellHooks hooks;
    return hooks;
}

void ScheduleRedraw()
{
    if (auto hook = GetShellHooks().scheduleRedraw)
        hook();
}

void RequestRedraw(int kind)
{
    if (auto hook = GetShellHooks().requestRedraw)
        hook(kind);
}

void SendRedrawMessage()
{
    if (auto hook = GetShellHooks().sendRedrawMessage)
        hook();
}

bool GetCloudUser(String& out)
{
    out.Clear();
    auto hook = GetShellHooks().getCloudUser;
    if (!hook || !hook(out)) {
        out.Clear();
        return false;
    }
    return true;
}
