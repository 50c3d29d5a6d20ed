/*
 * Holds a position on four boards as packed pieces in bd and plays moves on it forward and back.
 * Beside bd it keeps piece sets, attack sets, king squares, a hash and running scores, which must
 * change in step. pseudo_moves lists candidates and legal_moves filters them with
 * would_be_in_check. make saves the old state in an undo slot and unmake restores it, so the calls
 * must pair up, last made first undone.
 */
#include "bots/search_board.h"

namespace quatrane::bots {

namespace {

// Rounds toward minus infinity where plain division rounds toward zero: -50 / 48 gives -1 with
// remainder -2, so the result is -2.
inline int floor_div(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return int(q);
}

}  // namespace

SearchBoard::SearchBoard() {
  undo_stack.reserve(128);
}

SearchBoard::SearchBoard(const rules::GameState& game, char color) : SearchBoard() {
  for (const auto& pp : game.pieces) {
    const rules::Piece& p = *pp;
    const int c = rules::board_index(p.color), home = rules::board_index(p.home_board);
    const int b = rules::board_index(p.position.board), f = p.position.file_index(),
              r = p.position.rank;
    if (c < 0 || home < 0 || b < 0 || !on_board(f, r)) continue;
    const int s = square(f, r, b);
    // Zero stands for an empty square in bd, so the piece types start at 1.
    const int type = int(p.type) + 1;
    _put(s, make_piece(type, c, home, p.has_moved, p.en_passant_vulnerable));
    if (type == KING && king_sq[c] == NO_SQUARE) king_sq[c] = s;
    if (p.en_passant_vulnerable) {
      ep_sqs.set(s);
      ep_owner = c;
    }
  }
  turn = rules::board_index(color);
  if (turn < 0) turn = 0;
  hash ^= TABLES.turn_keys[turn];
}

// Puts a piece, or EMPTY, on a square and returns what stood there, for the undo list. mark is
// called alike for the piece leaving and the piece arriving, so it works as a toggle: one call too
// many or too few would leave the attack sets wrong.
SearchPiece SearchBoard::_put(int s, SearchPiece piece) {
  const SearchPiece old = bd[s];
  if (old) {
    const int k = piece_key(old);
    hash ^= TABLES.zobrist[k][s];
    mg -= TABLES.mg[k][s];
    eg -= TABLES.eg[k][s];
    phase -= PHASE_WEIGHT[piece_type(old)];
    pieces[piece_color(old)].clear(s);
    mark(s, old);
  }
  if (piece) {
    const int k = piece_key(piece);
    hash ^= TABLES.zobrist[k][s];
    mg += TABLES.mg[k][s];
    eg += TABLES.eg[k][s];
    phase += PHASE_WEIGHT[piece_type(piece)];
    pieces[piece_color(piece)].set(s);
    mark(s, piece);
  }
  bd[s] = piece;
  return old;
}

// Does _put's work on bd and the sets alone; unmake copies hash, scores and phase back from the
// undo slot, so they need no change here.
void SearchBoard::restore(int s, SearchPiece piece) {
  const SearchPiece old = bd[s];
  if (old) {
    pieces[piece_color(old)].clear(s);
    mark(s, old);
  }
  if (piece) {
    pieces[piece_color(piece)].set(s);
    mark(s, piece);
  }
  bd[s] = piece;
}

bool SearchBoard::attacked(int s, int team) const {
  const TeamSets& e = team_sets[team ^ 1];
  // Jumps and pawn captures need no walk: the masks are exact.
  if (e.role[KNIGHTS].intersects(TABLES.knight_mask[s]) ||
      e.role[KINGS].intersects(TABLES.king_mask[s]) ||
      e.role[PAWNS_HOME].intersects(TABLES.pawn_home_mask[s]) ||
      e.role[PAWNS_ABROAD].intersects(TABLES.pawn_abroad_mask[s]))
    return true;
  // Sliders: walk only the rays that hold one; the first piece met decides.
  auto first_is = [&](const auto& run, const SquareSet& sliders, bool& blocked) {
    for (int t : run) {
      if (!bd[t]) continue;
      blocked = true;
      return sliders.test(t);
    }
    return false;
  };
  auto rays_hit = [&](const Ray(&rays)[4], const SquareSet(&masks)[4], const SquareSet& sliders) {
    for (int r = 0; r < 4; ++r) {
      if (!sliders.intersects(masks[r])) continue;
      const Ray& ray = rays[r];
      bool blocked = false;
      if (first_is(ray.own, sliders, blocked)) return true;
      if (blocked) continue;
      // Branches go on from the end of the ray's own run, so a piece on that run closes them all,
      // while a piece on one branch leaves the others open.
      for (int i = 0; i < ray.branch_count; ++i) {
        bool branch_blocked = false;
        if (first_is(ray.branch[i], sliders, branch_blocked)) return true;
      }
    }
    return false;
  };
  const SquareSet& straight = e.role[STRAIGHT];
  if (straight.intersects(TABLES.rook_mask[s]) &&
      rays_hit(TABLES.rook[s], TABLES.rook_ray_mask[s], straight))
    return true;
  const SquareSet& diagonal = e.role[DIAGONAL];
  return diagonal.intersects(TABLES.bishop_mask[s]) &&
         rays_hit(TABLES.bishop[s], TABLES.bishop_ray_mask[s], diagonal);
}

bool SearchBoard::in_check(int color) const {
  const int k = king_sq[color];
  return k != NO_SQUARE && attacked(k, team_of(color));
}

bool SearchBoard::would_be_in_check(int from, int to, int color) {
  const SearchPiece moving = bd[from], target = bd[to];
  // Only bd and the attack sets change for the trial; hash and scores do not
  // matter to the test.
  if (target) mark(to, target);
  mark(from, moving);
  mark(to, moving);
  bd[to] = moving;
  bd[from] = EMPTY;
  // king_sq still holds the square from before the trial, so a moving king is tested on its target
  // square instead.
  const int k = piece_type(moving) == KING ? to : king_sq[color];
  const bool result = k != NO_SQUARE && attacked(k, team_of(color));
  bd[from] = moving;
  bd[to] = target;
  mark(to, moving);
  mark(from, moving);
  if (target) mark(to, target);
  return result;
}

// Lists the moves along four rays. A queen gets two calls, for straight and diagonal rays, that
// share listed, so a square reached by both is pushed once; for a rook or bishop the test is
// compiled out.
template <bool QUEEN_LISTED>
void SearchBoard::slide(int s, SearchPiece p, const Ray (&rays)[4], bool captures_only,
                        SquareSet& listed, MoveList& out) const {
  const int color = piece_color(p);
  auto add = [&](int t) {
    if constexpr (QUEEN_LISTED) {
      if (listed.test(t)) return;
      listed.set(t);
    }
    out.push({std::uint8_t(s), std::uint8_t(t)});
  };
  // Walks one run of squares; answers whether it ended on a piece.
  auto walk = [&](const auto& run) {
    for (int t : run) {
      const SearchPiece q = bd[t];
      if (!q) {
        if (!captures_only) add(t);
        continue;
      }
      if (piece_color(q) != color) add(t);
      return true;
    }
    return false;
  };
  for (const Ray& ray : rays) {
    if (walk(ray.own)) continue;
    for (int i = 0; i < ray.branch_count; ++i) walk(ray.branch[i]);
  }
}

void SearchBoard::pawn_moves(int s, SearchPiece p, bool captures_only, MoveList& out) const {
  const int f = sq_f(s), r = sq_r(s), b = sq_b(s);
  const int color = piece_color(p);
  const bool at_home = b == piece_home(p);
  // A pawn runs from file A to D on its home board and from D to A abroad; nf is 4 once a home
  // pawn stands on D.
  const int nf = f + (at_home ? 1 : -1);
  const auto from = std::uint8_t(s);
  if (!captures_only) {
    if (nf >= 0 && nf <= 3) {
      const int t = square(nf, r, b);
      if (!bd[t]) {
        out.push({from, std::uint8_t(t)});
        if (at_home && f == 1) {
          const int t2 = square(3, r, b);
          if (!bd[t2]) out.push({from, std::uint8_t(t2)});
        }
      }
    } else if (at_home) {
      for (int ob = 0; ob < 4; ++ob) {
        if (ob == b) continue;
        // Leaving over file D lands on file D of another board with the rank mirrored: from rank 2
        // to rank 7.
        const int t = square(3, 9 - r, ob);
        if (!bd[t]) out.push({from, std::uint8_t(t)});
      }
    }
  } else if (!at_home && f == 1) {
    // A promoting push is listed among the captures too, though it takes nothing, so a
    // captures-only list still holds the new queen.
    const int t = square(0, r, b);
    if (!bd[t]) out.push({from, std::uint8_t(t)});
  }
  for (int step : {1, -1}) {
    const int nr = r + step;
    if (nf >= 0 && nf <= 3 && nr >= 1 && nr <= 8) {
      const int t = square(nf, nr, b);
      const SearchPiece q = bd[t];
      if (q && piece_color(q) != color) out.push({from, std::uint8_t(t)});
    } else if (at_home) {
      // This branch is also reached when only nr is off the board; e is then 9 or 0 and the test
      // below drops it. For a pawn on D3, nr 4 and 2 give ranks 5 and 7 on the other boards.
      const int e = 9 - nr;
      if (e < 1 || e > 8) continue;
      for (int ob = 0; ob < 4; ++ob) {
        if (ob == b) continue;
        const int t = square(3, e, ob);
        const SearchPiece q = bd[t];
        if (q && piece_color(q) != color) out.push({from, std::uint8_t(t)});
      }
    }
  }
  if (f == 3 && !ep_sqs.empty()) {
    for (int q : {r - 1, r + 1}) {
      if (q < 1 || q > 8) continue;
      // The taker stands on file D beside the flagged pawn and lands on C at the victim's rank, so
      // the victim's square travels in the move for make to clear.
      const int victim = square(3, q, b);
      const SearchPiece v = bd[victim];
      const int t = square(2, q, b);
      // The target is empty, so it can never have been listed as a capture.
      if (v && piece_type(v) == PAWN && piece_color(v) != color && piece_ep(v) && !bd[t])
        out.push({from, std::uint8_t(t), MOVE_EN_PASSANT, std::uint8_t(victim)});
    }
  }
}

// Expects a king that has not moved, which pseudo_moves checks. From rank 5 the king goes to 7 and
// the rook from 8 to 6, or the king goes to 3 and the rook from 1 to 4.
void SearchBoard::castle_moves(int s, SearchPiece king, MoveList& out) {
  const int f = sq_f(s), r = sq_r(s), b = sq_b(s);
  const int color = piece_color(king);
  bool checked_now = false, in_check_now = false;
  for (int dir : {1, -1}) {
    const int target_rank = r + 2 * dir;
    const int rook_rank = dir == 1 ? 8 : 1;
    const int rook_sq = square(f, rook_rank, b);
    const SearchPiece rook = bd[rook_sq];
    if (!rook || piece_type(rook) != ROOK || piece_color(rook) != color || piece_moved(rook))
      continue;
    if (target_rank < 1 || target_rank > 8) continue;
    bool clear = true;
    for (int q = r + dir; q != rook_rank; q += dir)
      if (bd[square(f, q, b)]) {
        clear = false;
        break;
      }
    if (!clear) continue;
    if (!checked_now) {
      in_check_now = attacked(s, team_of(color));
      checked_now = true;
    }
    if (in_check_now) continue;
    const int one = square(f, r + dir, b), two = square(f, target_rank, b);
    // The king may not pass through an attacked square, so the first step is tested as well as the
    // target.
    if (would_be_in_check(s, one, color) || would_be_in_check(s, two, color)) continue;
    out.push({std::uint8_t(s), std::uint8_t(two), MOVE_CASTLE, std::uint8_t(rook_sq),
              std::uint8_t(square(f, target_rank - dir, b))});
  }
}

// Lists moves without asking whether the own king is left in check. Castling tries king steps on
// the board during the walk, but would_be_in_check leaves the pieces sets alone, so the loop is
// not disturbed.
void SearchBoard::pseudo_moves(int color, MoveList& out, bool captures_only) {
  pieces[color].for_each([&](int s) {
    const SearchPiece p = bd[s];
    switch (piece_type(p)) {
      case PAWN:
        pawn_moves(s, p, captures_only, out);
        break;
      case KNIGHT:
      case KING: {
        const auto& targets = piece_type(p) == KNIGHT ? TABLES.knight[s] : TABLES.king[s];
        for (int t : targets) {
          const SearchPiece q = bd[t];
          // Only a piece of the same colour blocks; a partner's piece can be taken here, as in
          // slide and pawn_moves.
          if (q ? piece_color(q) != color : !captures_only)
            out.push({std::uint8_t(s), std::uint8_t(t)});
        }
        if (piece_type(p) == KING && !piece_moved(p) && !captures_only) castle_moves(s, p, out);
        break;
      }
      case ROOK:
      case BISHOP:
      case QUEEN: {
        SquareSet listed;
        if (piece_type(p) == QUEEN) {
          slide<true>(s, p, TABLES.rook[s], captures_only, listed, out);
          slide<true>(s, p, TABLES.bishop[s], captures_only, listed, out);
        } else {
          slide<false>(s, p, piece_type(p) == ROOK ? TABLES.rook[s] : TABLES.bishop[s],
                       captures_only, listed, out);
        }
        break;
      }
      default:
        break;
    }
  });
}

std::vector<SearchMove> SearchBoard::pseudo_moves(int color, bool captures_only) {
  MoveList list;
  pseudo_moves(color, list, captures_only);
  return {list.begin(), list.end()};
}

std::vector<SearchMove> SearchBoard::legal_moves(int color) {
  MoveList list;
  pseudo_moves(color, list);
  std::vector<SearchMove> out;
  out.reserve(list.n);
  for (const SearchMove& mv : list)
    if (!would_be_in_check(mv.from, mv.to, color)) out.push_back(mv);
  return out;
}

void SearchBoard::make(const SearchMove& mv) {
  // Slots are reused after unmake, so the stack grows only when a line gets deeper than before.
  // The reference is taken after the growth because emplace_back may move the slots.
  if (undo_depth == int(undo_stack.size())) undo_stack.emplace_back();
  Undo& u = undo_stack[undo_depth++];
  u.turn = std::int8_t(turn);
  u.ep_owner = std::int8_t(ep_owner);
  for (int i = 0; i < 4; ++i) u.king_sq[i] = std::int8_t(king_sq[i]);
  u.ep_sqs = ep_sqs;
  u.hash = hash;
  u.mg = mg;
  u.eg = eg;
  u.phase = phase;
  u.n = 0;
  auto note = [&](int s, SearchPiece prev) { u.changes[u.n++] = {std::uint8_t(s), prev}; };

  const SearchPiece piece = bd[mv.from];
  const int color = piece_color(piece), home = piece_home(piece);
  int type = piece_type(piece);
  if (type == PAWN && sq_f(mv.to) == 0 && sq_b(mv.to) != home) type = QUEEN;

  const SearchPiece captured = bd[mv.to];
  note(mv.from, _put(mv.from, EMPTY));
  note(mv.to, _put(mv.to, make_piece(type, color, home, true, piece_ep(piece))));

  ep_sqs.clear(mv.from);
  ep_sqs.clear(mv.to);
  if (piece_ep(piece)) ep_sqs.set(mv.to);
  // Pseudo-legal play can take a king; without a square in_check answers false for its colour and
  // evaluate skips its shelter.
  if (captured && piece_type(captured) == KING) king_sq[piece_color(captured)] = NO_SQUARE;

  if (mv.kind == MOVE_EN_PASSANT) {
    note(mv.x1, _put(mv.x1, EMPTY));
    ep_sqs.clear(mv.x1);
  } else if (mv.kind == MOVE_CASTLE) {
    const SearchPiece rook = _put(mv.x1, EMPTY);
    note(mv.x1, rook);
    note(mv.x2, _put(mv.x2, SearchPiece(rook | MOVED_BIT)));
  }
  if (type == KING) king_sq[color] = mv.to;

  if (piece_type(piece) == PAWN && sq_f(mv.from) == 1 && sq_f(mv.to) == 3 &&
      sq_b(mv.from) == sq_b(mv.to)) {
    const int r = sq_r(mv.to), b = sq_b(mv.to);
    // A double step opens a window only beside a pawn of another colour, partner included; one
    // neighbour is enough, hence the break.
    for (int q : {r - 1, r + 1}) {
      if (q < 1 || q > 8) continue;
      const SearchPiece n = bd[square(3, q, b)];
      if (n && piece_type(n) == PAWN && piece_color(n) != color) {
        // Only the flag changes: hash and scores stay as they are.
        note(mv.to, bd[mv.to]);
        bd[mv.to] = SearchPiece(bd[mv.to] | EP_BIT);
        ep_sqs.set(mv.to);
        ep_owner = color;
        break;
      }
    }
  }

  hash ^= TABLES.turn_keys[turn];
  turn = (turn + 1) & 3;
  hash ^= TABLES.turn_keys[turn];

  // A flagged pawn may be taken until its own colour moves again: the colour
  // now to move loses its own flags, whoever opened the latest window. The
  // flag is no part of hash, scores or attack sets, so only bd changes.
  u.expired = ep_sqs & pieces[turn];
  if (!u.expired.empty()) {
    u.expired.for_each([&](int s) { bd[s] = SearchPiece(bd[s] & ~EP_BIT); });
    ep_sqs.remove(u.expired);
  }
  if (turn == ep_owner) ep_owner = NO_COLOR;
}

void SearchBoard::unmake() {
  const Undo& u = undo_stack[--undo_depth];
  // Expiry came last in make, so it is taken back first.
  u.expired.for_each([&](int s) { bd[s] = SearchPiece(bd[s] | EP_BIT); });
  // Backwards, because a flagged double step notes its target twice: first as empty, then as the
  // unflagged pawn. Going forwards would end with the pawn still standing there.
  for (int i = u.n - 1; i >= 0; --i) restore(u.changes[i].sq, u.changes[i].prev);
  turn = u.turn;
  ep_owner = u.ep_owner;
  for (int i = 0; i < 4; ++i) king_sq[i] = u.king_sq[i];
  ep_sqs = u.ep_sqs;
  hash = u.hash;
  mg = u.mg;
  eg = u.eg;
  phase = u.phase;
}

int SearchBoard::evaluate() const {
  const int p = phase < PHASE_MAX ? phase : PHASE_MAX;
  // Blends mg and eg by phase. With p = 12, mg = 100 and eg = 40 this is (1200 + 1440) / 48 = 55.
  const int score = floor_div((long long)mg * p + (long long)eg * (48 - p), 48);
  int shelter = 0;
  for (int c = 0; c < 4; ++c) {
    const int k = king_sq[c];
    // On its own board (k div 32 = c) and on file A or B (bit 4 clear).
    if (k == NO_SQUARE || (k >> 5) != c || (k & 0x10)) continue;
    // The next file toward the centre is 8 squares on; ranks r - 1 .. r + 1.
    const int own_pawn = PAWN | (c << 3);
    const int r = k & 7;
    // The mask keeps type and colour and drops the moved and en passant bits. The rank tests below
    // stop k + 7 and k + 9 from slipping onto another file: for k = 7, k + 9 is 16, the first
    // square of file C.
    int count = (bd[k + 8] & 0x1F) == own_pawn;
    if (r > 0) count += (bd[k + 7] & 0x1F) == own_pawn;
    if (r < 7) count += (bd[k + 9] & 0x1F) == own_pawn;
    shelter += TEAM_SIGN[c] * count * 12;
  }
  return shelter ? score + floor_div((long long)shelter * p, 48) : score;
}

}  // namespace quatrane::bots
