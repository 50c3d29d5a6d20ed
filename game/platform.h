// The few operating-system questions the game window asks. Each call has one
// Windows branch and one portable (SDL) branch, both inside platform.cpp.
#pragma once

#include <filesystem>

namespace quatrane::game {

struct WorkArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The desktop area not covered by task bars; the first display's full size
// when the system cannot say. SDL video must be initialised.
WorkArea get_work_area();

// Display scaling factor (1.0 = 100 %); 1.0 when unknown.
double get_display_scale();

// Declares the process DPI aware on Windows (per monitor, else system); does
// nothing elsewhere.
void declare_dpi_awareness();

}  // namespace quatrane::game
