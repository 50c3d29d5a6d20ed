/*
 * Generates moves, finds checks and plays moves on four 4x8 boards. The piece list in an RState is
 * the source, and its grid is a lookup that reindex() must rebuild after a change, before
 * find_at() is asked again. targets_of() proposes squares by piece type, and legal_moves() keeps
 * those for which a trial on a copy leaves checks() empty. checks() asks targets_of() in turn,
 * with castling off. play() changes the state in place and may shift piece indices, so moves
 * listed earlier belong to the old state only.
 */
#include "rules/tests/audit_reference.h"

#include <algorithm>
#include <cstdlib>

namespace quatrane::rules::audit {
namespace {

// One order serves twice: as the board index of the grid and as the turn sequence. Turn 2 means
// 'B' moves, and board B is grid[2].
constexpr char ORDER[4] = {'W', 'R', 'B', 'G'};

bool on_board(int file, int rank) {
  return file >= 0 && file <= 3 && rank >= 1 && rank <= 8;
}

char team(char c) {
  return (c == 'W' || c == 'B') ? 'x' : 'y';
}

int board_place(char b) {
  for (int i = 0; i < 4; ++i) {
    if (ORDER[i] == b) return i;
  }
  return -1;
}

// Gives -1 for an empty square and for one outside the boards alike, since the grid holds index +
// 1 and 0 means empty. Callers that must tell the two apart test on_board() first.
int find_at(const RState& s, const RSquare& sq) {
  int b = board_place(sq.board);
  if (b < 0 || !on_board(sq.file, sq.rank)) return -1;
  return s.grid[b][sq.file][sq.rank - 1] - 1;
}

struct Collector {
  std::vector<RSquare> out;
  void add(const RSquare& sq) {
    if (std::find(out.begin(), out.end(), sq) == out.end()) out.push_back(sq);
  }
};

// Adds sq unless own colour stands there; answers whether a slide goes on.
bool visit(const RState& s, char color, const RSquare& sq, Collector& c) {
  int who = find_at(s, sq);
  if (who < 0) {
    c.add(sq);
    return true;
  }
  // Colours are compared, not teams, so a partner's piece can be taken. An occupied square ends
  // the slide either way.
  if (s.pieces[who].color != color) c.add(sq);
  return false;
}

// One sliding direction; a step past file D goes on from file D of every
// other board with both steps reversed.
void slide(const RState& s, const RPiece& p, int df, int dr, Collector& c) {
  int f = p.at.file;
  int r = p.at.rank;
  for (;;) {
    f += df;
    r += dr;
    // This has to come before the on_board() test, which would reject file 4 and end the slide at
    // the centre.
    if (f == 4) {
      // r has already taken the step past D. A bishop going up from C3W passes D4W and gets r = 5,
      // so it enters at 9 - 5 = 4 and runs D4, C3, B2, A1. From D8W going up, r = 9 gives entry 0
      // and nothing is reached.
      int entry = 9 - r;
      if (entry < 1 || entry > 8) return;
      for (char b : ORDER) {
        if (b == p.at.board) continue;
        // Each board's ray starts afresh, so a blocker on one board leaves the other two open. df
        // is 1 here, so g only falls and the ray ends at file A or at a rank edge.
        int g = 3;
        int q = entry;
        while (on_board(g, q)) {
          if (!visit(s, p.color, {g, q, b}, c)) break;
          g -= df;
          q -= dr;
        }
      }
      return;
    }
    if (!on_board(f, r)) return;
    if (!visit(s, p.color, {f, r, p.at.board}, c)) return;
  }
}

// A square one or two files past D: file D or C at the mirrored rank of every
// other board. Ranks outside the boards give nothing.
void beyond(const RPiece& p, int f, int r, std::vector<RSquare>& out) {
  if (r < 1 || r > 8) return;
  // k is 1 or 2, the number of files past D: file 4 lands on D, file 5 on C. A knight on D3W
  // stepping (2, 1) gets f = 5, r = 4 and lands on C5 of the other boards.
  int k = f - 3;
  for (char b : ORDER) {
    if (b != p.at.board) out.push_back({4 - k, 9 - r, b});
  }
}

void jumps(const RState& s, const RPiece& p, const int (*steps)[2], int n, Collector& c) {
  for (int i = 0; i < n; ++i) {
    int f = p.at.file + steps[i][0];
    int r = p.at.rank + steps[i][1];
    std::vector<RSquare> squares;
    if (on_board(f, r)) {
      squares.push_back({f, r, p.at.board});
    } else if (f == 4 || f == 5) {
      beyond(p, f, r, squares);
    }
    // A jump over the centre has up to three landing squares, and each is judged on its own
    // occupant. A step off file A or past a rank edge leaves the list empty.
    for (const auto& sq : squares) {
      int who = find_at(s, sq);
      if (who < 0 || s.pieces[who].color != p.color) c.add(sq);
    }
  }
}

bool empty_at(const RState& s, const RSquare& sq) {
  return find_at(s, sq) < 0;
}

bool enemy_at(const RState& s, char color, const RSquare& sq) {
  int who = find_at(s, sq);
  return who >= 0 && s.pieces[who].color != color;
}

void pawn(const RState& s, const RPiece& p, Collector& c) {
  bool home = p.at.board == p.home;
  int f = p.at.file;
  int r = p.at.rank;
  // On its home board a pawn walks towards D, elsewhere towards A. Away from home on file A, nf is
  // -1 and neither branch below applies.
  int nf = home ? f + 1 : f - 1;
  if (nf >= 0 && nf <= 3) {
    RSquare one{nf, r, p.at.board};
    if (empty_at(s, one)) {
      c.add(one);
      RSquare two{3, r, p.at.board};
      // Reached only when file C is empty, so a piece there stops the double step too. The start
      // is recognised by file B, not by the moved flag.
      if (home && f == 1 && empty_at(s, two)) c.add(two);
    }
    for (int dr : {1, -1}) {
      RSquare cap{nf, r + dr, p.at.board};
      if (on_board(cap.file, cap.rank) && enemy_at(s, p.color, cap)) c.add(cap);
    }
  } else if (nf == 4) {
    // Only a home pawn on D gets here. From D4W it goes straight on to rank 9 - 4 = 5, and
    // captures on ranks 4 and 6 of the other boards.
    std::vector<RSquare> fwd;
    beyond(p, 4, r, fwd);
    for (const auto& sq : fwd) {
      if (empty_at(s, sq)) c.add(sq);
    }
    for (int dr : {1, -1}) {
      std::vector<RSquare> caps;
      beyond(p, 4, r + dr, caps);
      for (const auto& sq : caps) {
        if (enemy_at(s, p.color, sq)) c.add(sq);
      }
    }
  }
  if (f == 3) {
    for (int dr : {1, -1}) {
      if (!on_board(2, r + dr)) continue;
      RSquare to{2, r + dr, p.at.board};
      // The pawn to be taken stands on D beside this one, not on the landing square, which must be
      // empty. From D5R a vulnerable pawn on D4R gives the target C4R.
      int who = find_at(s, {3, r + dr, p.at.board});
      if (empty_at(s, to) && who >= 0) {
        const RPiece& q = s.pieces[who];
        if (q.type == 'p' && q.color != p.color && q.ep) c.add(to);
      }
    }
  }
}

// targets_of() and castle_ok() need each other: castle_ok() reaches targets_of() again through
// checks(). The castling flag, false on that path, is what ends the recursion.
bool castle_ok(const RState& s, int ki, const RSquare& to);

std::vector<RSquare> targets_of(const RState& s, int i, bool castling) {
  static const int KNIGHT[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1},
                                   {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
  static const int KING[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                 {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  const RPiece& p = s.pieces[i];
  Collector c;
  switch (p.type) {
    case 'r':
      slide(s, p, 1, 0, c);
      slide(s, p, -1, 0, c);
      slide(s, p, 0, 1, c);
      slide(s, p, 0, -1, c);
      break;
    case 'b':
      for (int df : {1, -1})
        for (int dr : {1, -1}) slide(s, p, df, dr, c);
      break;
    case 'q':
      slide(s, p, 1, 0, c);
      slide(s, p, -1, 0, c);
      slide(s, p, 0, 1, c);
      slide(s, p, 0, -1, c);
      for (int df : {1, -1})
        for (int dr : {1, -1}) slide(s, p, df, dr, c);
      break;
    case 'n':
      jumps(s, p, KNIGHT, 8, c);
      break;
    case 'k':
      jumps(s, p, KING, 8, c);  // a king never steps to file index 5
      if (castling) {
        for (int dr : {2, -2}) {
          RSquare to{p.at.file, p.at.rank + dr, p.at.board};
          if (castle_ok(s, i, to)) c.add(to);
        }
      }
      break;
    case 'p':
      pawn(s, p, c);
      break;
  }
  return c.out;
}

bool castle_ok(const RState& s, int ki, const RSquare& to) {
  const RPiece& k = s.pieces[ki];
  if (k.type != 'k' || k.moved) return false;
  int dir = to.rank > k.at.rank ? 1 : -1;
  RSquare rook_sq{k.at.file, dir > 0 ? 8 : 1, k.at.board};
  int ri = find_at(s, rook_sq);
  if (ri < 0) return false;
  const RPiece& rook = s.pieces[ri];
  // A king already on the end rank finds itself on rook_sq and is refused here by its type, so the
  // loop below starts short of the rook.
  if (rook.type != 'r' || rook.color != k.color || rook.moved) return false;
  for (int r = k.at.rank + dir; r != rook_sq.rank; r += dir) {
    if (!empty_at(s, {k.at.file, r, k.at.board})) return false;
  }
  if (!checks(s, k.color).empty()) return false;
  // The square crossed and the landing square must both be free of attack. For a king on A5W going
  // down these are A4W and A3W.
  for (int n : {1, 2}) {
    RSquare step{k.at.file, k.at.rank + dir * n, k.at.board};
    if (!on_board(step.file, step.rank)) return false;
    if (move_leaves_king_attacked(s, ki, step)) return false;
  }
  return true;
}

char type_letter(PieceType t) {
  switch (t) {
    case PieceType::Pawn:
      return 'p';
    case PieceType::Knight:
      return 'n';
    case PieceType::Bishop:
      return 'b';
    case PieceType::Rook:
      return 'r';
    case PieceType::Queen:
      return 'q';
    case PieceType::King:
      return 'k';
  }
  return '?';
}

}  // namespace

void reindex(RState& s) {
  for (auto& b : s.grid)
    for (auto& f : b)
      for (auto& r : f) r = 0;
  // Backwards, so that the first piece in list order wins a shared square.
  for (int i = int(s.pieces.size()) - 1; i >= 0; --i) {
    const RSquare& at = s.pieces[i].at;
    int b = board_place(at.board);
    // Pieces off the boards stay in the list but get no grid entry, so find_at() does not return
    // them.
    if (b >= 0 && on_board(at.file, at.rank)) s.grid[b][at.file][at.rank - 1] = i + 1;
  }
}

RState from_library(const PlayState& state) {
  RState s;
  s.turn = state.turn_index;
  // List order is kept, because piece indices and the order of attackers in checks() follow from
  // it.
  for (const auto& p : state.game.pieces) {
    RPiece r;
    r.type = type_letter(p->type);
    r.color = p->color;
    r.at = {p->position.file - 'A', p->position.rank, p->position.board};
    r.home = p->home_board;
    r.moved = p->has_moved;
    r.ep = p->en_passant_vulnerable;
    s.pieces.push_back(r);
  }
  reindex(s);
  return s;
}

std::string text(const RSquare& s) {
  std::string t;
  t += char('A' + s.file);
  t += std::to_string(s.rank);
  t += s.board;
  return t;
}

std::vector<RSquare> targets(const RState& s, int i, bool castling) {
  return targets_of(s, i, castling);
}

std::string checks(const RState& s, char color) {
  int king = -1;
  for (int i = 0; i < int(s.pieces.size()); ++i) {
    if (s.pieces[i].type == 'k' && s.pieces[i].color == color) {
      king = i;
      break;
    }
  }
  std::string out;
  // A colour without a king is never in check, so its candidate moves all pass the legality test.
  if (king < 0) return out;
  RSquare at = s.pieces[king].at;
  for (int i = 0; i < int(s.pieces.size()); ++i) {
    if (team(s.pieces[i].color) == team(color)) continue;
    auto t = targets_of(s, i, false);
    // Targets can stand for attacks because the king occupies its square: a pawn's forward step
    // needs an empty one and so does not count as an attack.
    if (std::find(t.begin(), t.end(), at) != t.end()) out += s.pieces[i].color;
  }
  return out;
}

bool move_leaves_king_attacked(const RState& s, int i, const RSquare& to) {
  RState copy = s;
  // Read before the erase below, which may shift the index i.
  char color = copy.pieces[i].color;
  copy.pieces[i].at = to;
  // Only a piece on the target square is removed. A pawn taken en passant and a castling rook keep
  // their places during the trial.
  int victim = -1;
  for (int j = 0; j < int(s.pieces.size()); ++j) {
    if (j != i && s.pieces[j].at == to) victim = j;
  }
  if (victim >= 0) copy.pieces.erase(copy.pieces.begin() + victim);
  reindex(copy);
  return !checks(copy, color).empty();
}

std::vector<RMove> legal_moves(const RState& s) {
  char color = ORDER[s.turn];
  std::vector<RMove> out;
  for (int i = 0; i < int(s.pieces.size()); ++i) {
    if (s.pieces[i].color != color) continue;
    for (const auto& to : targets_of(s, i, true)) {
      if (!on_board(to.file, to.rank)) continue;
      if (!move_leaves_king_attacked(s, i, to)) out.push_back({i, to});
    }
  }
  return out;
}

std::vector<std::string> legal_move_texts(const RState& s) {
  std::vector<std::string> out;
  for (const auto& m : legal_moves(s)) {
    out.push_back(text(s.pieces[m.piece].at) + " " + text(m.to));
  }
  std::sort(out.begin(), out.end());
  return out;
}

RPlayed play(RState& s, const RMove& m) {
  RPlayed what;
  RPiece mover = s.pieces[m.piece];
  RSquare from = mover.at;
  int victim = find_at(s, m.to);
  int rook = -1;
  RSquare rook_to;

  if (mover.type == 'p' && from.file == 3 && m.to.file == 2 && victim < 0) {
    // The grid still shows the position before the move. On a straight step D5R to C5R this finds
    // the mover itself, and the colour test keeps that from counting as en passant.
    int who = find_at(s, {3, m.to.rank, m.to.board});
    if (who >= 0 && s.pieces[who].type == 'p' && s.pieces[who].ep &&
        s.pieces[who].color != mover.color) {
      victim = who;
      what.en_passant = true;
    }
  }
  if (mover.type == 'k' && m.to.board == from.board && m.to.file == from.file &&
      std::abs(m.to.rank - from.rank) == 2) {
    bool up = m.to.rank > from.rank;
    int who = find_at(s, {from.file, up ? 8 : 1, from.board});
    if (who >= 0 && s.pieces[who].type == 'r' && s.pieces[who].color == mover.color) {
      rook = who;
      // The rook lands on the square the king crossed: A4R to A6R brings the rook from A8R to A5R.
      rook_to = {from.file, up ? m.to.rank - 1 : m.to.rank + 1, from.board};
      what.castle = true;
    }
  }
  what.crossing = m.to.board != from.board;

  if (victim >= 0) {
    what.capture = true;
    what.king_taken = s.pieces[victim].type == 'k';
    what.partner_taken = team(s.pieces[victim].color) == team(mover.color);
  }
  int me = m.piece;
  s.pieces[me].at = m.to;
  s.pieces[me].moved = true;
  if (rook >= 0) {
    s.pieces[rook].at = rook_to;
    s.pieces[rook].moved = true;
  }
  if (victim >= 0) {
    s.pieces.erase(s.pieces.begin() + victim);
    // Erasing moves later pieces down by one: with the mover at 5 and the victim at 2, the mover
    // is now at 4.
    if (victim < me) --me;
  }
  // Needed before the neighbour lookups below, which read the grid.
  reindex(s);
  RPiece& p = s.pieces[me];
  if (p.type == 'p' && p.at.file == 0 && p.at.board != p.home) {
    p.type = 'q';
    what.promotion = true;
  }
  if (p.type == 'p' && std::abs(m.to.file - from.file) == 2 && m.to.file == 3) {
    for (int dr : {1, -1}) {
      // At ranks 0 and 9 find_at() gives -1, so the edges need no test. The flag is set only if a
      // pawn of another colour stands beside the arrival square.
      int who = find_at(s, {3, m.to.rank + dr, m.to.board});
      if (who >= 0 && s.pieces[who].type == 'p' && s.pieces[who].color != p.color) p.ep = true;
    }
    what.ep_flag_set = p.ep;
  }
  s.turn = (s.turn + 1) % 4;
  // Runs after the turn has passed, so the flag just set survives. One set by W lasts through the
  // moves of R, B and G and ends when W is to move again.
  for (auto& q : s.pieces) {
    if (q.color == ORDER[s.turn] && q.type == 'p') q.ep = false;
  }
  return what;
}

// Counts move sequences of exactly depth plies. depth must not be negative, as the recursion stops
// at 0; depth 1 counts the list without playing it.
std::uint64_t perft(const RState& s, int depth) {
  if (depth == 0) return 1;
  std::uint64_t n = 0;
  for (const auto& m : legal_moves(s)) {
    if (depth == 1) {
      ++n;
      continue;
    }
    // Each move needs its own copy, since play() works in place and m.piece is an index into the
    // list of s.
    RState next = s;
    play(next, m);
    n += perft(next, depth - 1);
  }
  return n;
}

std::string fingerprint(const RState& s) {
  std::vector<std::string> items;
  for (const auto& p : s.pieces) {
    // A moved white king on A5W becomes "A5W:WkWm-".
    std::string t = text(p.at);
    t += ':';
    t += p.color;
    t += p.type;
    t += p.home;
    t += p.moved ? 'm' : '-';
    t += p.ep ? 'e' : '-';
    items.push_back(t);
  }
  std::sort(items.begin(), items.end());
  std::string out = std::string("turn ") + ORDER[s.turn];
  for (const auto& t : items) out += " " + t;
  return out;
}

}  // namespace quatrane::rules::audit
