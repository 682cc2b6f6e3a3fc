#include "ui/controls/UiState.h"

std::atomic<uint8_t> syncBusy {0};
Panel* LayerManagerParent = nullptr;
int WindowVisible = 1;
