#include "platform/Clipboard.h"

#include <SDL2/SDL.h>

namespace Platform {

namespace {

bool VideoReady()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

} // namespace

bool PutClipboardText(const std::string& text)
{
    return VideoReady() && SDL_SetClipboardText(text.c_str()) == 0;
}

bool TakeClipboardText(std::string& out)
{
    out.clear();
    if (!VideoReady() || !SDL_HasClipboardText())
        return false;
    char* text = SDL_GetClipboardText();
    if (!text)
        return false;
    out = text;
    SDL_free(text);
    return !out.empty();
}

} // namespace Platform
