#include "bots/perft_sweep.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <set>

#include "bots/ai_engine.h"
#include "bots/position_text.h"
#include "bots/search_board.h"
#include "bots/search_perft.h"
#include "rules/legality.h"
#include "rules/perft.h"

namespace quatrane::bots {

namespace {

rules::PlayState copy_of(const rules::PlayState& s) {
  rules::PlayState c;
  c.game = s.game.deep_copy();
  c.turn_index = s.turn_index;
  c.en_passant_owner = s.en_passant_owner;
  return c;
}

int square_of(const rules::Position& p) {
  return square(p.file_index(), p.rank, rules::board_index(p.board));
}

std::string move_text(const rules::Position& from, const rules::Position& to) {
  return rules::square_text(from) + "-" + rules::square_text(to);
}

std::vector<std::string> rules_moves(rules::PlayState& s) {
  std::vector<std::string> out;
  for (const auto& m : rules::get_all_legal_moves(s.current_turn(), s.game))
    out.push_back(move_text(m.from_pos, m.to_pos));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> search_moves(SearchBoard& b) {
  std::vector<std::string> out;
  for (const auto& m : b.legal_moves(b.turn)) {
    const auto [from, to] = _to_positions(m);
    out.push_back(move_text(from, to));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string list_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> only;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
  std::string out;
  for (const auto& m : only) out += " " + m;
  return only.empty() ? " none" : out;
}

// Walks down from a node whose leaf counts differ to the first node whose
// move lists differ. Both boards are left as they were.
bool locate(rules::PlayState& state, SearchBoard& board, int depth, SweepMismatch& out) {
  const auto by_rules = rules_moves(state);
  const auto by_search = search_moves(board);
  if (by_rules != by_search) {
    out.detail = std::string(1, state.current_turn()) +
                 " to move; only rules:" + list_difference(by_rules, by_search) +
                 "; only search:" + list_difference(by_search, by_rules);
    return true;
  }
  if (depth <= 1) return false;
  const auto moves = board.legal_moves(board.turn);
  for (const rules::Move& legal : rules::get_all_legal_moves(state.current_turn(), state.game)) {
    const int from = square_of(legal.from_pos), to = square_of(legal.to_pos);
    const auto it = std::find_if(moves.begin(), moves.end(),
                                 [&](const SearchMove& m) { return m.from == from && m.to == to; });
    if (it == moves.end()) continue;  // not reached: the lists are equal
    rules::PlayState child = copy_of(state);
    rules::play_perft_move(child, *child.game.get_piece_at(legal.from_pos), legal.to_pos);
    board.make(*it);
    if (rules::perft(child, depth - 1) != search_perft(board, depth - 1)) {
      if (!out.path.empty()) out.path += ' ';
      out.path += move_text(legal.from_pos, legal.to_pos);
      const bool found = locate(child, board, depth - 1, out);
      board.unmake();
      return found;
    }
    board.unmake();
  }
  return false;
}

// What a legal move does, as far as steering and the reach count care.
struct Traits {
  bool castle = false;
  bool en_passant = false;
  bool promotion = false;
  bool opens_window = false;
  bool double_step = false;
  bool crossing = false;  // a home pawn leaving over file D
  bool capture = false;
  bool pawn = false;
  bool abroad = false;    // a pawn on a foreign board
  bool develops = false;  // a knight, bishop or queen off its start square
};

Traits traits_of(const rules::Move& legal, rules::GameState& game) {
  Traits t;
  const rules::Piece& piece = *legal.piece;
  const rules::Move full = rules::build_move(*legal.piece, legal.to_pos, game);
  t.castle = full.is_castle;
  t.en_passant = full.is_en_passant;
  t.capture = full.captured_piece != nullptr;
  if (piece.type != rules::PieceType::Pawn) {
    // A back piece leaving its first square opens the king's castling path.
    t.develops = !piece.has_moved && piece.position.file == 'A' &&
                 piece.position.board == piece.home_board && piece.type != rules::PieceType::King &&
                 piece.type != rules::PieceType::Rook;
    return t;
  }
  t.pawn = true;
  t.abroad = legal.from_pos.board != piece.home_board;
  const rules::Position& from = legal.from_pos;
  const rules::Position& to = legal.to_pos;
  t.promotion = to.file == 'A' && to.board != piece.home_board;
  t.crossing = to.board != from.board;
  t.double_step = from.file == 'B' && to.file == 'D' && to.board == from.board;
  if (t.double_step) {
    for (int dr : {1, -1}) {
      const rules::Piece* beside = game.get_piece_at({'D', to.rank + dr, to.board});
      if (beside && beside->type == rules::PieceType::Pawn && beside->color != piece.color)
        t.opens_window = true;
    }
  }
  return t;
}

int flagged_colors(const rules::GameState& game) {
  std::set<rules::Color> colors;
  for (const auto& p : game.pieces)
    if (p->en_passant_vulnerable && p->type == rules::PieceType::Pawn) colors.insert(p->color);
  return int(colors.size());
}

// Pawn moves first, and above all the ones that open a second window while
// another is still open, so that flags of several colours live side by side.
// A race game drives the pawns abroad on to promotion; the others leave them
// on file D, where a double step must land beside them to open a window.
int weight(const Traits& t, int flagged, bool race) {
  if (t.opens_window) return flagged > 0 ? 80 : 40;
  if (t.castle || t.promotion) return 30;
  if (t.en_passant) return 6;
  if (t.crossing) return 10;
  if (t.double_step) return 8;
  if (t.abroad && race) return 16;
  if (t.pawn || t.develops) return 4;
  return t.capture ? 2 : 1;
}

std::optional<SweepMismatch> compare_counting(rules::PlayState& state, int depth,
                                              long long& leaves) {
  SearchBoard board(state.game, state.current_turn());
  const std::uint64_t by_rules = rules::perft(state, depth);
  const std::uint64_t by_search = search_perft(board, depth);
  leaves += (long long)by_rules;
  if (by_rules == by_search) return std::nullopt;
  SweepMismatch m;
  m.position = position_text(state.game, state.current_turn());
  m.rules_leaves = by_rules;
  m.search_leaves = by_search;
  if (!locate(state, board, depth, m)) m.detail = "no node with different moves found";
  return m;
}

}  // namespace

std::optional<SweepMismatch> compare_perft(rules::PlayState& state, int depth) {
  long long leaves = 0;
  return compare_counting(state, depth, leaves);
}

SweepReport sweep_perft(const rules::PlayState& start, const SweepOptions& options) {
  SweepReport report;
  SweepReach& reach = report.reach;
  for (int i = 0; i < options.playouts; ++i) {
    const std::uint32_t seed = options.first_seed + std::uint32_t(i);
    std::mt19937 rng(seed);
    const bool race = seed % 2 == 1;
    rules::PlayState state = copy_of(start);
    for (int ply = 0; ply < options.max_plies; ++ply) {
      const auto moves = rules::get_all_legal_moves(state.current_turn(), state.game);
      if (moves.empty()) break;
      const int flagged = flagged_colors(state.game);
      std::vector<int> weights;
      Traits any;
      for (const auto& m : moves) {
        const Traits t = traits_of(m, state.game);
        any.castle |= t.castle;
        any.en_passant |= t.en_passant;
        any.promotion |= t.promotion;
        any.opens_window |= t.opens_window;
        weights.push_back(weight(t, flagged, race));
      }
      // Expiry can change a count of three plies only where two colours have
      // flags or a second window can be opened beside a first (deeper, any
      // flag will do): those positions are all compared, and so are
      // promotions. A castling or an en passant capture stays at hand for
      // several plies, so every third such position is enough. Plain
      // positions are left to the move-list comparison of whole games, which
      // keeps the run short.
      const bool expiry = flagged >= 2 || (flagged == 1 && (any.opens_window || options.depth > 3));
      if (expiry || any.promotion || ((any.castle || any.en_passant) && ply % 3 == 0)) {
        ++reach.positions;
        reach.two_windows += flagged >= 2;
        reach.open_window += any.opens_window;
        reach.en_passant += any.en_passant;
        reach.castling += any.castle;
        reach.promotion += any.promotion;
        if (auto mismatch = compare_counting(state, options.depth, reach.leaves)) {
          mismatch->seed = seed;
          mismatch->ply = ply;
          report.mismatches.push_back(std::move(*mismatch));
          break;
        }
      }
      int total = 0;
      for (int w : weights) total += w;
      int roll = int(rng() % unsigned(total));
      std::size_t k = 0;
      while (roll >= weights[k]) roll -= weights[k++];
      rules::play_perft_move(state, *moves[k].piece, moves[k].to_pos);
    }
  }
  return report;
}

std::string describe(const SweepMismatch& m) {
  std::string out = "seed " + std::to_string(m.seed) + " ply " + std::to_string(m.ply) +
                    ": rules " + std::to_string(m.rules_leaves) + " search " +
                    std::to_string(m.search_leaves) + " at " + m.position;
  out += "; after " + (m.path.empty() ? std::string("no move") : m.path) + ": " + m.detail;
  return out;
}

}  // namespace quatrane::bots
