#include "game/shell/player_control.h"

namespace quatrane::game {

int turn_place(rules::Color color) {
  for (int i = 0; i < 4; ++i) {
    if (rules::TURN_ORDER[i] == color) return i;
  }
  return -1;
}

const std::string& get_input_device(const PlayerControl& control, rules::Color color) {
  static const std::string unknown;  // immutable: a letter outside the four plays nothing
  const int place = turn_place(color);
  return place < 0 ? unknown : control.devices[place];
}

void set_input_device(PlayerControl& control, rules::Color color, std::string_view device) {
  const int place = turn_place(color);
  if (place >= 0) control.devices[place] = std::string(device);
}

bool is_ai_player(const PlayerControl& control, rules::Color color) {
  return get_input_device(control, color).starts_with("ai");
}

bool is_human_player(const PlayerControl& control, rules::Color color) {
  return get_input_device(control, color) == DEVICE_HUMAN;
}

std::string_view ai_level(const PlayerControl& control, rules::Color color) {
  return get_input_device(control, color) == DEVICE_AI_HARD ? "hard" : "easy";
}

std::string_view get_input_label(std::string_view device) {
  for (const auto& d : INPUT_DEVICES) {
    if (d.id == device) return d.label;
  }
  return device;
}

bool any_non_human_players(const PlayerControl& control) {
  for (const auto& d : control.devices) {
    if (d != DEVICE_HUMAN) return true;
  }
  return false;
}

}  // namespace quatrane::game
