// The colours every drawing unit of the game program shares.
#pragma once

#include <cstdint>

namespace quatrane::game {

// Compared channel by channel; a default one is black.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// Slightly below full white, which leaves pure 255 free: the turn panel writes Black's name in it,
// so that name differs from White's.
inline constexpr Rgb WHITE{240, 240, 240};
inline constexpr Rgb BLACK{0, 0, 0};
inline constexpr Rgb RED{200, 50, 50};
inline constexpr Rgb GREEN{50, 200, 50};
inline constexpr Rgb SHADOW{20, 20, 20};
inline constexpr Rgb PANEL_TAN{190, 160, 120};
inline constexpr Rgb WOOD_DARK{90, 70, 50};
inline constexpr Rgb WOOD_DARKER{60, 45, 35};
inline constexpr Rgb BOARD_BROWN{181, 136, 99};
inline constexpr Rgb BOARD_BROWN_DARK{140, 105, 75};
inline constexpr Rgb TOGGLE_ON{70, 150, 70};
inline constexpr Rgb TOGGLE_OFF{120, 60, 60};
inline constexpr Rgb BUTTON_COLOR{95, 80, 65};
inline constexpr Rgb BUTTON_DISABLED{70, 70, 70};

inline constexpr Rgb BOARD_LIGHT{240, 217, 181};
inline constexpr Rgb CANVAS_BACKGROUND{30, 30, 30};

inline constexpr Rgb SELECT_GLOW{0, 255, 255};
inline constexpr Rgb LEGAL_FRAME{0, 255, 0};
inline constexpr Rgb ILLEGAL_FRAME{255, 0, 0};
inline constexpr Rgb LAST_FROM_FRAME{100, 150, 255};
inline constexpr Rgb LAST_TO_FRAME{255, 200, 0};

// Drawing colour of each colour letter's pieces and names.
constexpr Rgb color_of(char letter) {
  // Black's pieces and names get a very dark grey rather than BLACK, too dark to read on the dark
  // panels without an outline or another colour. An unknown letter, lower case included, gives
  // WHITE.
  switch (letter) {
    case 'W':
      return WHITE;
    case 'B':
      return Rgb{30, 30, 30};
    case 'R':
      return RED;
    case 'G':
      return GREEN;
    default:
      return WHITE;
  }
}

// Border colour of a colour's square in the threat matrix.
constexpr Rgb matrix_border_of(char letter) {
  // Differs from color_of only for 'B', which is pure BLACK here; a new colour letter needs a case
  // in both functions.
  switch (letter) {
    case 'W':
      return WHITE;
    case 'B':
      return BLACK;
    case 'R':
      return RED;
    case 'G':
      return GREEN;
    default:
      return WHITE;
  }
}

}  // namespace quatrane::game
