#include "ui/controls/UiState.h"

std::atomic<uint8_t> syncBusy {0};
int WindowVisible = 1;
