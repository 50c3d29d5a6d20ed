// Who plays each colour: "human", "ai_easy", "ai_hard" or "network".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "rules/types.h"

namespace quatrane::game {

struct InputDevice {
  std::string_view id;
  std::string_view label;
};

// In menu order.
inline constexpr std::array<InputDevice, 4> INPUT_DEVICES{{
    {"human", "Human"},
    {"ai_easy", "Easy Bot"},
    {"ai_hard", "Hard Bot"},
    {"network", "Network"},
}};

inline constexpr std::string_view DEVICE_HUMAN = "human";
inline constexpr std::string_view DEVICE_AI_EASY = "ai_easy";
inline constexpr std::string_view DEVICE_AI_HARD = "ai_hard";
inline constexpr std::string_view DEVICE_NETWORK = "network";

// Device ids by colour, indexed by the colour's place in the turn order
// W, R, B, G. All "human" at start.
struct PlayerControl {
  std::array<std::string, 4> devices{"human", "human", "human", "human"};
  // The colour whose control menu is open, or none.
  std::optional<rules::Color> player_menu_open;
};

// Place of a colour in the turn order W, R, B, G (0 to 3); -1 for any other letter.
int turn_place(rules::Color color);

const std::string& get_input_device(const PlayerControl& control, rules::Color color);
// A letter outside the four is ignored.
void set_input_device(PlayerControl& control, rules::Color color, std::string_view device);
bool is_ai_player(const PlayerControl& control, rules::Color color);
bool is_human_player(const PlayerControl& control, rules::Color color);
// "hard" for "ai_hard", else "easy".
std::string_view ai_level(const PlayerControl& control, rules::Color color);
// The device's label, or the id itself when it is not a known device.
std::string_view get_input_label(std::string_view device);
bool any_non_human_players(const PlayerControl& control);

}  // namespace quatrane::game
