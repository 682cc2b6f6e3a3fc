#include "ui/controls/UiServices.h"

#include "foundation/String.h"
#include "foundation/SystemServices.h"

bool UiBusy = false;
uint8_t syncBusy = 0;
int WindowVisible = 1;

UiServices::UiServices()
    : setClipboardText(&SetClipboardText)
{
}

UiServices& GetUiServices()
{
    static UiServices services;
    return services;
}

bool GetProjectFolder(String& out)
{
    UiServices& s = GetUiServices();
    return s.getProjectFolder ? s.getProjectFolder(out) : false;
}

bool PutTextOnClipboard(const char* text)
{
    UiServices& s = GetUiServices();
    return s.setClipboardText && text ? s.setClipboardText(text) : false;
}
