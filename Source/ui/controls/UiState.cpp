#include "ui/controls/UiState.h"

std::atomic<uint8_t>& SyncBusy()
{
    static std::atomic<uint8_t> value {0};
    return value;
}

int& WindowVisible()
{
    static int value {1};
    return value;
}
