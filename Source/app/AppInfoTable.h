#pragma once

// The info layer's table panel: the grid is the editing library's; the
// shell lends its layer selector.
#include "editing/InfoViews.h"

using InfoTableView = Editing::AttribTableView;
