// One value per colour, in the turn order W, R, B, G: the one container for
// per-colour data (player control, bot levels, ...).
#pragma once

#include <array>

#include "rules/types.h"

namespace quatrane::rules {

template <typename T>
struct ByColor {
  std::array<T, 4> values{};

  // Place of a colour in the turn order (0 to 3); -1 for any other letter.
  static constexpr int place(Color color) {
    for (int i = 0; i < 4; ++i) {
      if (TURN_ORDER[i] == color) return i;
    }
    return -1;
  }
  static constexpr ByColor filled(const T& value) { return ByColor{{value, value, value, value}}; }

  // The value of one of the four colours; null for any other letter.
  T* find(Color color) {
    const int i = place(color);
    return i < 0 ? nullptr : &values[static_cast<std::size_t>(i)];
  }
  const T* find(Color color) const { return const_cast<ByColor*>(this)->find(color); }

  auto begin() { return values.begin(); }
  auto end() { return values.end(); }
  auto begin() const { return values.begin(); }
  auto end() const { return values.end(); }
  bool operator==(const ByColor&) const = default;
};

}  // namespace quatrane::rules
