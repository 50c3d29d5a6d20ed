// The move rules written a second time, plainly from their description
// (square lookups through get_piece_at, a set for the result), and compared
// with the generators on many random positions.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "rules/legality.h"
#include "rules/movegen.h"
#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using Targets = std::set<std::string>;

// Works out the targets of one piece into out; run is called once per object. It refers to the
// game and piece without owning them, so both must outlive it. Files count from 0 for A to 3 for
// D, and 4 and 5 mean one and two steps past the centre. Such a square becomes 3 - (f - 4) on rank
// 9 - r of the other boards.
struct Ref {
  const GameState& game;
  const Piece& piece;
  Targets out;

  // File and rank must already be on the board, as FILES is indexed without a check.
  const Piece* at(char board, int f, int r) const {
    return game.get_piece_at(Position{FILES[f], r, board});
  }
  void add(char board, int f, int r) { out.insert(square_text(Position{FILES[f], r, board})); }

  // Adds and reports whether a slider goes on past this square.
  bool slide_square(char board, int f, int r) {
    const Piece* p = at(board, f, r);
    if (p == nullptr) {
      add(board, f, r);
      return true;
    }
    // Any other colour can be captured, the partner's included, but the slider stops here either
    // way.
    if (p->color != piece.color) add(board, f, r);
    return false;
  }

  // A slider from (f, r) by (df, dr); over file D it goes on, reversed, on
  // each other board (only where the crossing square is a rank).
  void slide(char board, int f, int r, int df, int dr, bool may_cross) {
    for (;;) {
      f += df;
      r += dr;
      // Checked before the edge test below, which would otherwise end the line at file 4.
      if (f == 4 && may_cross) {
        // A diagonal past the corner has no entry rank: from D8 upwards r is 9 and entry 0, so it
        // gives nothing.
        const int entry = 9 - r;
        if (entry < 1 || entry > 8) return;
        for (char other : BOARDS) {
          if (other == board) continue;
          int cf = 3, cr = entry;
          // The bounds come first, because slide_square both looks up the square and adds it. For
          // a bishop on C3W going up, r is 5 at the crossing, so it enters on D4 and runs on to
          // C3, B2 and A1. A blocker ends the line on its own board and leaves the other two
          // alone.
          while (cf >= 0 && cr >= 1 && cr <= 8 && slide_square(other, cf, cr)) {
            cf -= df;
            cr -= dr;
          }
        }
        return;
      }
      if (f < 0 || f > 3 || r < 1 || r > 8) return;
      if (!slide_square(board, f, r)) return;
    }
  }

  void jump(char board, int f, int r) {
    const Piece* p = at(board, f, r);
    if (p == nullptr || p->color != piece.color) add(board, f, r);
  }

  void run() {
    const char b = piece.position.board;
    const int f = piece.position.file_index();
    const int r = piece.position.rank;
    const bool rook_like = piece.type == PieceType::Rook || piece.type == PieceType::Queen;
    const bool bishop_like = piece.type == PieceType::Bishop || piece.type == PieceType::Queen;
    if (rook_like) {
      // Of the straight directions, just the one towards file D can cross.
      slide(b, f, r, 1, 0, true);
      slide(b, f, r, -1, 0, false);
      slide(b, f, r, 0, 1, false);
      slide(b, f, r, 0, -1, false);
    }
    if (bishop_like) {
      for (int dr : {1, -1}) {
        slide(b, f, r, 1, dr, true);
        slide(b, f, r, -1, dr, false);
      }
    }
    if (piece.type == PieceType::Knight) {
      for (auto [df, dr] :
           {std::pair{2, 1}, {2, -1}, {-2, 1}, {-2, -1}, {1, 2}, {1, -2}, {-1, 2}, {-1, -2}}) {
        const int nf = f + df, nr = r + dr;
        if (nf >= 0 && nf <= 3 && nr >= 1 && nr <= 8) {
          jump(b, nf, nr);
        } else if ((nf == 4 || nf == 5) && nr >= 1 && nr <= 8) {
          for (char other : BOARDS) {
            // From D3 the jump two files on and one rank up gives file 5, rank 4, which is C5 on
            // the other boards; one file on and two ranks up gives D4.
            if (other != b) jump(other, 3 - (nf - 4), 9 - nr);
          }
        }
      }
    }
    if (piece.type == PieceType::King) {
      // Castling is left out, so the generators have to be compared with it switched off.
      for (int df = -1; df <= 1; ++df) {
        for (int dr = -1; dr <= 1; ++dr) {
          if (df == 0 && dr == 0) continue;
          const int nf = f + df, nr = r + dr;
          if (nf >= 0 && nf <= 3 && nr >= 1 && nr <= 8) {
            jump(b, nf, nr);
          } else if (nf == 4 && 9 - nr >= 1 && 9 - nr <= 8) {
            for (char other : BOARDS) {
              if (other != b) jump(other, 3, 9 - nr);
            }
          }
        }
      }
    }
    if (piece.type == PieceType::Pawn) pawn(b, f, r);
  }

  bool enemy(const Piece* p) const { return p != nullptr && p->color != piece.color; }

  // A pawn on its home board moves towards file D and elsewhere towards file A. An away pawn on
  // file A gets a next file of -1, which matches neither branch, so it has no move.
  void pawn(char b, int f, int r) {
    const bool home = b == piece.home_board;
    const int nf = home ? f + 1 : f - 1;
    if (nf >= 0 && nf <= 3) {
      if (at(b, nf, r) == nullptr) {
        add(b, nf, r);
        // The double step depends on standing on file B, not on has_moved, and sits inside the
        // test that C is empty.
        if (home && f == 1 && at(b, 3, r) == nullptr) add(b, 3, r);
      }
      for (int dr : {1, -1}) {
        if (r + dr >= 1 && r + dr <= 8 && enemy(at(b, nf, r + dr))) add(b, nf, r + dr);
      }
    } else if (nf == 4) {
      for (char other : BOARDS) {
        if (other == b) continue;
        if (at(other, 3, 9 - r) == nullptr) add(other, 3, 9 - r);
        for (int dr : {1, -1}) {
          // Mirrors the diagonal square: from D4 the step lands on D5, and the captures on D4 and
          // D6.
          const int mr = 9 - (r + dr);
          if (mr >= 1 && mr <= 8 && enemy(at(other, 3, mr))) add(other, 3, mr);
        }
      }
    }
    // Only the file is tested, so this also covers pawns on their home board.
    if (f == 3) {
      for (int dr : {1, -1}) {
        const int er = r + dr;
        if (er < 1 || er > 8) continue;
        const Piece* beside = at(b, 3, er);
        // If C is occupied, the capture loop above has already dealt with it.
        if (at(b, 2, er) == nullptr && beside != nullptr && beside->type == PieceType::Pawn &&
            beside->color != piece.color && beside->en_passant_vulnerable) {
          add(b, 2, er);
        }
      }
    }
  }
};

// Positions need not be reachable in play: a colour may have no king or several, and a pawn may
// stand and be flagged anywhere.
GameState random_position(std::mt19937& rng) {
  GameState game;
  std::uniform_int_distribution<int> count(2, 40), board(0, 3), file(0, 3), rank(1, 8), type(0, 5),
      colour(0, 3), coin(0, 1);
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    const Position pos{FILES[file(rng)], rank(rng), BOARDS[board(rng)]};
    // An occupied square uses up the attempt, so the position can hold fewer than n pieces.
    if (game.is_occupied(pos)) continue;
    auto p = std::make_shared<Piece>();
    p->type = static_cast<PieceType>(type(rng));
    p->color = BOARDS[colour(rng)];
    p->home_board = p->color;
    p->position = pos;
    p->has_moved = coin(rng) == 1;
    p->en_passant_vulnerable = p->type == PieceType::Pawn && coin(rng) == 1;
    game.pieces.push_back(p);
  }
  return game;
}

TEST(ReferenceRules, GeneratorsAndChecksAgreeOnRandomPositions) {
  // A fixed seed lets a failing round be run again. Adding or reordering draws in random_position
  // changes the positions that follow.
  std::mt19937 rng(20261220);
  for (int round = 0; round < 3000; ++round) {
    GameState game = random_position(rng);
    for (const auto& piece : game.pieces) {
      Ref ref{game, *piece, {}};
      ref.run();
      const auto targets = get_piece_moves(*piece, game, false);
      ASSERT_FALSE(testing::has_duplicates(targets));
      ASSERT_EQ(testing::texts(targets), ref.out)
          << "round " << round << ": " << piece_type_name(piece->type) << " " << piece->color
          << " at " << square_text(piece->position);
    }
    for (Color c : BOARDS) {
      // Attackers: every piece of the other team whose targets hold the king.
      std::vector<Color> expected;
      // The first king in the list counts. Without one, expected stays empty and get_checks must
      // return nothing.
      const Piece* king = nullptr;
      for (const auto& p : game.pieces) {
        if (p->type == PieceType::King && p->color == c) {
          king = p.get();
          break;
        }
      }
      if (king != nullptr) {
        for (const auto& p : game.pieces) {
          if (same_team(p->color, c)) continue;
          if (move_in_list(king->position, get_piece_moves(*p, game, false))) {
            expected.push_back(p->color);
          }
        }
      }
      // Compared as lists: one entry per attacking piece in the order of game.pieces, so a colour
      // with two attackers appears twice.
      ASSERT_EQ(get_checks(c, game), expected) << "round " << round << " colour " << c;
    }
  }
}

}  // namespace
}  // namespace quatrane::rules
