/*
 * Answers where a window may be placed and how far the display is scaled, with one set of
 * functions compiled for Windows and another built on SDL. When the system gives no usable answer,
 * the work area falls back to the first display's bounds and then to 1024 x 768, and the scale to
 * 1.0.
 */
#include "game/platform.h"

#include <SDL.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace quatrane::game {

namespace {

WorkArea first_display_bounds() {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &r) != 0) return WorkArea{0, 0, 1024, 768};
  return WorkArea{r.x, r.y, r.w, r.h};
}

}  // namespace

#ifdef _WIN32

WorkArea get_work_area() {
  RECT r;
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
    return WorkArea{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  return first_display_bounds();
}

double get_display_scale() {
  // GetDpiForSystem exists from Windows 10 1607 on; look it up at run time.
  using GetDpiFn = UINT(WINAPI*)();
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return 1.0;
  auto fn = reinterpret_cast<GetDpiFn>(GetProcAddress(user32, "GetDpiForSystem"));
  if (fn == nullptr) return 1.0;
  const UINT dpi = fn();
  // 96 dots per inch is 100 %, so 144 gives 1.5.
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

void declare_dpi_awareness() {
  using SetAwarenessFn = HRESULT(WINAPI*)(int);
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (shcore != nullptr) {
    auto fn = reinterpret_cast<SetAwarenessFn>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
    // A missing library, a missing export or a refused call falls through to the older system-wide
    // declaration below.
    if (fn != nullptr && SUCCEEDED(fn(2))) return;
  }
  SetProcessDPIAware();
}

#else

WorkArea get_work_area() {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
    return WorkArea{r.x, r.y, r.w, r.h};
  }
  return first_display_bounds();
}

double get_display_scale() {
  float ddpi = 0.0f;
  // Written as a negated comparison so that a NaN is turned away along with zero and negative
  // values.
  if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) != 0 || !(ddpi > 0.0f)) return 1.0;
  return ddpi / 96.0;
}

void declare_dpi_awareness() {}

#endif

}  // namespace quatrane::game
