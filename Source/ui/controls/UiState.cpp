#include "ui/controls/UiState.h"

std::atomic<bool> UiBusy {false};
std::atomic<uint8_t> syncBusy {0};
int WindowVisible = 1;
