// Small helpers for the shell tests: a shell with a recording fake of the
// presentation, a stepped clock, and positions built by editing the game.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/shell/game_shell.h"
#include "game/shell/move_records.h"
#include "game/shell/turns.h"
#include "rules/types.h"

namespace quatrane::shell::testing {

class RecordingEvents : public ShellEvents {
 public:
  void play_sound(Sound sound) override { sounds.push_back(sound); }
  void move_performed(const rules::Move&, bool replay) override {
    ++(replay ? replayed_moves : performed_moves);
  }
  void new_game_started() override { ++new_games; }

  std::vector<Sound> take_sounds() { return std::exchange(sounds, {}); }

  std::vector<Sound> sounds;
  int performed_moves = 0;
  int replayed_moves = 0;
  int new_games = 0;
};

inline rules::Position sq(const std::string& text) {
  auto pos = rules::parse_square(text);
  EXPECT_TRUE(pos.has_value()) << text;
  return pos.value_or(rules::Position{});
}

struct PieceSpec {
  rules::PieceType type;
  rules::Color color;
  std::string square;
  bool has_moved = false;
};

class ShellTest : public ::testing::Test {
 protected:
  // Replaces the pieces in play by these, in this order, with colour's own
  // board as home; the colour to move becomes to_move.
  void set_position(std::initializer_list<PieceSpec> pieces, rules::Color to_move = 'W') {
    auto& game = shell.turn.game;
    game.pieces.clear();
    for (const auto& p : pieces) {
      auto piece = std::make_shared<rules::Piece>();
      piece->type = p.type;
      piece->color = p.color;
      piece->position = sq(p.square);
      piece->home_board = p.color;
      piece->has_moved = p.has_moved;
      game.pieces.push_back(piece);
    }
    shell.turn.turn_index = turn_place(to_move);
  }

  rules::PiecePtr at(const std::string& square) const {
    return shell.turn.game.piece_ptr_at(sq(square));
  }

  void click(const std::string& square) { handle_board_click(shell, sq(square)); }

  // Two clicks by the player to move; fails the test unless the move was made.
  void play(const std::string& from, const std::string& to) {
    const auto history = shell.turn.move_history.size();
    click(from);
    ASSERT_TRUE(shell.turn.selected_piece) << "nothing selected on " << from;
    click(to);
    ASSERT_EQ(shell.turn.move_history.size(), history + 1) << from << " -> " << to;
  }

  // The move list as files carry it.
  nlohmann::ordered_json moves() const { return shell.turn.game_metadata.to_json()["moves"]; }

  RecordingEvents events;
  ManualClock clock{5000};
  GameShell shell{events, clock};
};

}  // namespace quatrane::shell::testing
