// A shell with its records in a temporary data folder, a stepped clock, a
// pinned local time and captured console lines; plus helpers that play moves
// and describe positions.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/shell/game_shell.h"
#include "game/shell/recordings.h"
#include "game/shell/records.h"
#include "game/shell/tests/records_test_util.h"
#include "game/shell/turns.h"
#include "rules/legality.h"

namespace quatrane::shell::testing {

class CountingEvents final : public ShellEvents {
 public:
  void play_sound(Sound sound) override { sounds.push_back(sound); }
  std::vector<Sound> sounds;
};

class RecordsFixture : public ::testing::Test {
 protected:
  RecordsFixture() : shell(events, clock), records(shell, records_paths_in(tmp / "Quatrane")) {
    shell.hooks.console_line = [this](std::string_view line) { lines.emplace_back(line); };
    install_records_hooks(records);
    records.local_time = [this] { return local; };
    local.tm_year = 2026 - 1900, local.tm_mon = 9, local.tm_mday = 11;
    local.tm_hour = 14, local.tm_min = 3, local.tm_sec = 27;
  }

  // Plays FROM -> TO (square text) as a click would, through perform_move.
  void play(const std::string& from, const std::string& to) {
    auto f = rules::parse_square(from), t = rules::parse_square(to);
    ASSERT_TRUE(f && t);
    rules::PiecePtr piece = shell.game().piece_ptr_at(*f);
    ASSERT_TRUE(piece) << "no piece on " << from;
    perform_move(shell, build_move(shell, *piece, *t));
  }

  // Plays seeded random legal moves (pawn moves of `pawn_color` preferred)
  // until the condition holds after a move; answers whether it did.
  bool play_until(unsigned seed, int max_plies, const std::function<bool(const rules::Move&)>& done,
                  rules::Color pawn_color = 'W') {
    std::mt19937 rng(seed);
    for (int ply = 0; ply < max_plies && !shell.turn.game_over; ++ply) {
      auto moves = rules::get_all_legal_moves(shell.current_turn(), shell.game());
      if (moves.empty()) return false;
      std::vector<std::size_t> pawns;
      std::optional<std::size_t> promotion;
      for (std::size_t i = 0; i < moves.size(); ++i) {
        const rules::Piece& piece = *moves[i].piece;
        if (piece.type != rules::PieceType::Pawn || piece.color != pawn_color) continue;
        pawns.push_back(i);
        if (moves[i].to_pos.file == 'A' && moves[i].to_pos.board != piece.home_board) promotion = i;
      }
      std::size_t pick = rng() % moves.size();
      if (promotion) {
        pick = *promotion;
      } else if (!pawns.empty() && rng() % 10 < 9) {
        pick = pawns[rng() % pawns.size()];
      }
      rules::Move move = build_move(shell, *moves[pick].piece, moves[pick].to_pos);
      perform_move(shell, move);
      if (done(move)) return true;
    }
    return false;
  }

  bool has_line(const std::string& prefix) const {
    for (const auto& l : lines) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  TempFolder tmp;
  CountingEvents events;
  ManualClock clock{1000};
  GameShell shell;
  Records records;
  std::tm local{};
  std::vector<std::string> lines;
};

// The position in list order, with the flags that matter for play.
inline std::string describe(const rules::GameState& game) {
  std::ostringstream out;
  for (const auto& p : game.pieces) {
    out << p->color << rules::piece_type_name(p->type) << '@' << rules::square_text(p->position)
        << (p->has_moved ? "m" : "") << (p->en_passant_vulnerable ? "e" : "") << ' ';
  }
  return out.str();
}

inline std::string describe(const GameShell& shell) {
  return describe(shell.turn.game) + "| turn " + std::to_string(shell.turn.turn_index) + " over " +
         std::to_string(shell.turn.game_over);
}

}  // namespace quatrane::shell::testing
