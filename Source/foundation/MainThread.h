#pragma once

// The user-interface thread: the thread that started the program, or the
// one RecordMainThread names. Drawing and layer-tree changes happen only
// there; other threads ask for a redraw instead.
bool IsMainThread();
// Makes the calling thread the user-interface thread (the start-up calls
// it before any worker runs).
void RecordMainThread();
