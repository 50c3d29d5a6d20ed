// The end of the game: checkmate, deferred checkmate and stalemate.
#include <string>

#include "game/shell/player_control.h"
#include "game/shell/turns.h"
#include "rules/legality.h"

namespace quatrane::shell {

using rules::Color;

namespace {

Color partner(Color color) {
  switch (color) {
    case 'W':
      return 'B';
    case 'B':
      return 'W';
    case 'R':
      return 'G';
    default:
      return 'R';
  }
}

bool is_checkmated(Color color, rules::GameState& game) {
  return !rules::get_checks(color, game).empty() && !rules::player_has_legal_moves(color, game);
}

}  // namespace

std::string checkmate_message(Color mated) {
  const bool white_side = mated == 'W' || mated == 'B';
  const std::string winners = white_side ? "Red & Green" : "White & Black";
  return winners + " Win!\n" + std::string(rules::color_name(mated)) + " & " +
         std::string(rules::color_name(partner(mated))) + " Lose";
}

int turns_until_player(const TurnState& turn, Color color) {
  const int place = turn_place(color);
  if (place < 0) return -1;
  return ((place - turn.turn_index) % 4 + 4) % 4;
}

rules::PiecePtr find_king(const rules::GameState& game, Color color) {
  for (const auto& p : game.pieces) {
    if (p->type == rules::PieceType::King && p->color == color) return p;
  }
  return nullptr;
}

void declare_checkmate(GameShell& shell, Color mated, bool with_sound) {
  auto& t = shell.turn;
  t.game_over = true;
  t.game_over_title = "CHECKMATE";
  t.game_over_message = checkmate_message(mated);
  t.game_over_mated = mated;
  if (with_sound) shell.events->play_sound(Sound::Mate);
}

namespace {

void declare_stalemate(TurnState& t) {
  t.game_over = true;
  t.game_over_title = "STALEMATE";
  t.game_over_message = "Draw by stalemate!";
  t.game_over_mated.reset();
}

}  // namespace

void check_endgame_conditions(GameShell& shell) {
  auto& t = shell.turn;
  if (t.game_over) return;

  if (!t.pending_checkmate) {
    for (Color color : rules::TURN_ORDER) {
      if (!is_checkmated(color, t.game)) continue;
      if (turns_until_player(t, color) == 0) {
        // Also when a game is rebuilt: the end of a game is always announced.
        declare_checkmate(shell, color, true);
        return;
      }
      t.pending_checkmate = color;
      break;
    }
  }

  const Color to_move = t.current_turn();
  if (rules::player_has_legal_moves(to_move, t.game)) return;
  if (!t.pending_checkmate) {
    if (rules::get_checks(to_move, t.game).empty()) declare_stalemate(t);
    return;
  }
  // A colour to move with no legal move while another colour's mate waits
  // would stop the game for good: it ends here instead.
  if (rules::get_checks(to_move, t.game).empty()) {
    declare_stalemate(t);
  } else {
    declare_checkmate(shell, to_move, true);
  }
  t.pending_checkmate.reset();
}

}  // namespace quatrane::shell
