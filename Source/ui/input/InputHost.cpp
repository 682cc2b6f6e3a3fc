// The default services of the value editors: the system clipboard and the
// application's project folder.
#include "ui/input/InputHost.h"

#include "foundation/Core.h"
#include "foundation/SystemServices.h"
#include "ui/controls/UiState.h"

bool InputHost::GetClipboardText(String& out)
{
    return ::GetClipboardText(out);
}

bool InputHost::SetClipboardText(const char* text)
{
    return GetCoreHost().SetClipboardText(text);
}

bool InputHost::GetProjectFolder(String& out)
{
    return GetCoreHost().GetProjectFolder(out);
}

bool InputHost::AddNewDocument(Panel*)
{
    return false;
}

bool InputHost::BuildDocumentItems(Panel*)
{
    return false;
}

Panel* InputHost::CreateDocumentPanel(const char*, Layer*, bool, int)
{
    return nullptr;
}

bool InputHost::SaveDocumentPanel(Panel*, Property*)
{
    return false;
}
