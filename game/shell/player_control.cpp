/*
 * Translates between devices, their ids and their labels by scanning one constant table, and reads
 * or changes the device held for a colour. The bot and human tests and ai_level all ask
 * get_input_device, so a colour without a slot is treated as Network by each of them.
 */
#include "game/shell/player_control.h"

namespace quatrane::shell {

std::string_view device_id(Device device) {
  for (const auto& d : INPUT_DEVICES) {
    if (d.device == device) return d.id;
  }
  return {};
}

std::optional<Device> parse_device(std::string_view id) {
  for (const auto& d : INPUT_DEVICES) {
    if (d.id == id) return d.device;
  }
  return std::nullopt;
}

std::string_view device_label(Device device) {
  for (const auto& d : INPUT_DEVICES) {
    if (d.device == device) return d.label;
  }
  return {};
}

int turn_place(rules::Color color) {
  return rules::ByColor<Device>::place(color);
}

Device get_input_device(const PlayerControl& control, rules::Color color) {
  const Device* device = control.devices.find(color);
  return device ? *device : Device::Network;
}

void set_input_device(PlayerControl& control, rules::Color color, Device device) {
  if (Device* slot = control.devices.find(color)) *slot = device;
}

bool is_ai_player(const PlayerControl& control, rules::Color color) {
  const Device d = get_input_device(control, color);
  return d == Device::AiEasy || d == Device::AiHard;
}

bool is_human_player(const PlayerControl& control, rules::Color color) {
  return control.devices.find(color) && get_input_device(control, color) == Device::Human;
}

common::BotLevel ai_level(const PlayerControl& control, rules::Color color) {
  // Human and Network colours also come out as Easy, so the answer only means something once
  // is_ai_player has said yes.
  return get_input_device(control, color) == Device::AiHard ? common::BotLevel::Hard
                                                            : common::BotLevel::Easy;
}

Device bot_device(common::BotLevel level) {
  return level == common::BotLevel::Hard ? Device::AiHard : Device::AiEasy;
}

std::string_view get_input_label(std::string_view id) {
  const auto device = parse_device(id);
  // For an unknown id the returned view is the caller's own text, which must outlive it; known
  // labels are literals that last for the whole run.
  return device ? device_label(*device) : id;
}

bool any_non_human_players(const PlayerControl& control) {
  // Network counts as non-human here, so one remote player is enough for true even without a bot.
  for (Device d : control.devices) {
    if (d != Device::Human) return true;
  }
  return false;
}

}  // namespace quatrane::shell
