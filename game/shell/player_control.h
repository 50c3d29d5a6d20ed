// Who plays each colour: a human here, the easy or the hard bot, or a player
// on another computer. Files and menus name the devices "human", "ai_easy",
// "ai_hard" and "network"; inside the game they are Device values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/bot_level.h"
#include "rules/by_color.h"
#include "rules/types.h"

namespace quatrane::shell {

enum class Device { Human, AiEasy, AiHard, Network };

struct InputDevice {
  Device device;
  std::string_view id;
  std::string_view label;
};

// In menu order.
inline constexpr std::array<InputDevice, 4> INPUT_DEVICES{{
    {Device::Human, "human", "Human"},
    {Device::AiEasy, "ai_easy", "Easy Bot"},
    {Device::AiHard, "ai_hard", "Hard Bot"},
    {Device::Network, "network", "Network"},
}};

inline constexpr Device DEVICE_HUMAN = Device::Human;
inline constexpr Device DEVICE_AI_EASY = Device::AiEasy;
inline constexpr Device DEVICE_AI_HARD = Device::AiHard;
inline constexpr Device DEVICE_NETWORK = Device::Network;

// The id of a device ("ai_easy"), and the device of an id (exact letter case).
std::string_view device_id(Device device);
std::optional<Device> parse_device(std::string_view id);

// The device of each colour; all Human at start.
struct PlayerControl {
  rules::ByColor<Device> devices = rules::ByColor<Device>::filled(Device::Human);
  // The colour whose control menu is open, or none.
  std::optional<rules::Color> player_menu_open;
};

// Place of a colour in the turn order W, R, B, G (0 to 3); -1 for any other letter.
int turn_place(rules::Color color);

// A letter outside the four plays nothing (Network: no clicks, no bot).
Device get_input_device(const PlayerControl& control, rules::Color color);
// A letter outside the four is ignored.
void set_input_device(PlayerControl& control, rules::Color color, Device device);
bool is_ai_player(const PlayerControl& control, rules::Color color);
bool is_human_player(const PlayerControl& control, rules::Color color);
// Hard for the hard bot, else easy.
common::BotLevel ai_level(const PlayerControl& control, rules::Color color);
// The bot of a level.
Device bot_device(common::BotLevel level);
std::string_view device_label(Device device);
// The label of a device id, or the id itself when it is not a known device.
std::string_view get_input_label(std::string_view id);
bool any_non_human_players(const PlayerControl& control);

}  // namespace quatrane::shell
