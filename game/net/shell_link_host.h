// The link's view of a running shell and its records: a LinkHost over a
// GameShell and the Records beside it. The program and the tests use it.
#pragma once

#include "game/net/link_host.h"
#include "game/shell/game_shell.h"
#include "game/shell/records.h"

namespace quatrane::net {

class ShellLinkHost final : public LinkHost {
 public:
  ShellLinkHost(shell::GameShell& shell, shell::Records& records)
      : shell_(shell), records_(records) {}

  shell::TurnState& turn() override { return shell_.turn; }
  shell::PlayerControl& player_control() override { return shell_.player_control; }
  shell::NetworkSettings& network_settings() override { return shell_.network.settings; }

  void perform_received_move(const rules::Move& move) override;
  void promote_received(const rules::PiecePtr& pawn, rules::PieceType type,
                        bool bot_promotion) override;
  void derive_player_control() override;
  std::string game_state_payload() override;
  void load_game_state(const shell::SavedGame& state, const shell::ReplayLineSink& lines) override;
  void start_new_recording() override;
  void clear_selection() override;
  void set_network_paused(bool paused) override { shell_.network.paused = paused; }
  void show_notice(std::string text, double seconds) override;
  void console(std::string_view line) override { shell_.console(line); }
  std::int64_t now_ms() const override { return shell_.clock->now_ms(); }

 private:
  shell::GameShell& shell_;
  shell::Records& records_;
};

// Connects the shell's send hooks and the records' hand-over hooks to the
// link; both must outlive each other's use (the program owns them together).
void install_link_hooks(shell::GameShell& shell, shell::Records& records, class NetLink& link);

}  // namespace quatrane::net
