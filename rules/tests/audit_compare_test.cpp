// The library's legal moves, checks, move play and perft against the plain
// second reading in audit_reference: at every node of small move trees, along
// seeded random playouts from the start, on random sparse positions and on
// hand-made positions for each special rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rules/legality.h"
#include "rules/movegen.h"
#include "rules/perft.h"
#include "rules/play.h"
#include "rules/tests/audit_reference.h"
#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using audit::RState;
using testing::place;
using testing::sq;

// Copying the list of piece pointers alone would leave both states sharing the same Piece objects.
// compare_tree needs separate ones, because it plays every sibling move from the same parent.
PlayState copy_of(const PlayState& s) {
  PlayState c;
  c.game = s.game.deep_copy();
  c.turn_index = s.turn_index;
  c.en_passant_owner = s.en_passant_owner;
  return c;
}

// Sorting makes the comparison independent of the order in which moves are generated. Repeated
// moves are kept, so a move listed twice still shows up as a difference.
std::vector<std::string> library_moves(PlayState& s) {
  std::vector<std::string> out;
  for (const auto& m : get_all_legal_moves(s.current_turn(), s.game)) {
    out.push_back(square_text(m.from_pos) + " " + square_text(m.to_pos));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the order that get_checks answers in, so the comparison covers the order of the attackers
// as well as which colours they are.
std::string library_checks(const PlayState& s, Color c) {
  std::string out;
  for (Color a : get_checks(c, s.game)) out += a;
  return out;
}

// Which special rules a run reached, so a test can show it exercised them.
struct Reach {
  int castle = 0, en_passant = 0, promotion = 0, king_taken = 0, partner_taken = 0, crossing = 0,
      ep_flag = 0;
  void add(const audit::RPlayed& p) {
    castle += p.castle;
    en_passant += p.en_passant;
    promotion += p.promotion;
    king_taken += p.king_taken;
    partner_taken += p.partner_taken;
    crossing += p.crossing;
    ep_flag += p.ep_flag_set;
  }
};

// Compares one node: legal moves of the colour to move and every colour's
// attackers. Answers false (after reporting) on a difference.
bool same_node(PlayState& lib, const RState& ref, const std::string& where) {
  // The pointers show whether the list still holds the same objects in the same order; the
  // fingerprint shows whether their contents changed. Both are taken before any legality test
  // runs.
  std::vector<Piece*> order_before;
  for (const auto& p : lib.game.pieces) order_before.push_back(p.get());
  std::string before = audit::fingerprint(audit::from_library(lib));
  auto lm = library_moves(lib);
  auto rm = audit::legal_move_texts(ref);
  bool ok = true;
  // The legality tests move pieces for a moment; the list must come back as
  // the same objects in the same order.
  std::vector<Piece*> order_after;
  for (const auto& p : lib.game.pieces) order_after.push_back(p.get());
  if (order_after != order_before || audit::fingerprint(audit::from_library(lib)) != before) {
    ADD_FAILURE() << where << ": get_all_legal_moves changed the piece list";
    ok = false;
  }
  // set_difference relies on both lists being sorted. It also counts repeats: a move found twice
  // on one side and once on the other is reported once.
  if (lm != rm) {
    std::vector<std::string> only_lib, only_ref;
    std::set_difference(lm.begin(), lm.end(), rm.begin(), rm.end(), std::back_inserter(only_lib));
    std::set_difference(rm.begin(), rm.end(), lm.begin(), lm.end(), std::back_inserter(only_ref));
    std::ostringstream msg;
    msg << where << "\n  position: " << audit::fingerprint(ref) << "\n  only library:";
    for (const auto& m : only_lib) msg << " [" << m << "]";
    msg << "\n  only reference:";
    for (const auto& m : only_ref) msg << " [" << m << "]";
    ADD_FAILURE() << msg.str();
    ok = false;
  }
  // The two sides must be opposites. If both are true, the library claims a move where the
  // reference list is empty; if both are false, it denies one that exists.
  if (player_has_legal_moves(lib.current_turn(), lib.game) == rm.empty()) {
    ADD_FAILURE() << where << "\n  position: " << audit::fingerprint(ref)
                  << "\n  player_has_legal_moves disagrees with the move list";
    ok = false;
  }
  // Candidate targets of every piece, legal or not: the selection shows both.
  for (std::size_t i = 0; i < ref.pieces.size(); ++i) {
    // Castling squares are asked for only when the piece belongs to the colour to move; for the
    // other colours both sides list plain moves.
    bool castling = ref.pieces[i].color == lib.current_turn();
    // Finds the piece by its square, not by its index, so the two lists may be ordered
    // differently. It needs both sides to hold the same position, which play_both confirms after
    // each move.
    Piece* piece = lib.game.get_piece_at(*parse_square(audit::text(ref.pieces[i].at)));
    std::vector<std::string> lt, rt;
    for (const auto& t : get_piece_moves(*piece, lib.game, castling)) lt.push_back(square_text(t));
    for (const auto& t : audit::targets(ref, int(i), castling)) rt.push_back(audit::text(t));
    std::sort(lt.begin(), lt.end());
    std::sort(rt.begin(), rt.end());
    if (lt != rt) {
      std::ostringstream msg;
      msg << where << "\n  position: " << audit::fingerprint(ref) << "\n  targets of "
          << audit::text(ref.pieces[i].at) << ": library";
      for (const auto& t : lt) msg << " " << t;
      msg << "\n  reference";
      for (const auto& t : rt) msg << " " << t;
      ADD_FAILURE() << msg.str();
      ok = false;
    }
  }
  // Covers all four colours, not just the one to move, since one move can open an attack on any
  // king.
  for (Color c : TURN_ORDER) {
    std::string lc = library_checks(lib, c);
    std::string rc = audit::checks(ref, c);
    if (lc != rc) {
      ADD_FAILURE() << where << "\n  position: " << audit::fingerprint(ref) << "\n  checks of " << c
                    << ": library '" << lc << "' reference '" << rc << "'";
      ok = false;
    }
  }
  // Reached after all the comparisons have run, so one bad node reports each kind of difference it
  // has.
  return ok;
}

// Plays the move FROM -> TO on both sides and compares the positions after.
bool play_both(PlayState& lib, RState& ref, const audit::RMove& m, const std::string& where,
               Reach* reach = nullptr) {
  // The squares and the text are taken before either side plays, because m.piece is an index into
  // the reference's list as it stands before the move.
  Position from = *parse_square(audit::text(ref.pieces[m.piece].at));
  Position to = *parse_square(audit::text(m.to));
  std::string move_text = square_text(from) + " " + square_text(to);
  std::string before = audit::fingerprint(ref);
  Piece* piece = lib.game.get_piece_at(from);
  if (!piece) {
    ADD_FAILURE() << where << ": no library piece on " << square_text(from);
    return false;
  }
  // Promotion to a queen is part of this call, so the fingerprints below compare finished moves
  // with the turn already passed.
  play_perft_move(lib, *piece, to);
  auto what = audit::play(ref, m);
  if (reach) reach->add(what);
  std::string lf = audit::fingerprint(audit::from_library(lib));
  std::string rf = audit::fingerprint(ref);
  if (lf != rf) {
    ADD_FAILURE() << where << ": after " << move_text << "\n  before:    " << before
                  << "\n  library:   " << lf << "\n  reference: " << rf;
    return false;
  }
  return true;
}

// Every node of the tree depth plies deep; answers the leaf count, or nullopt
// at the first difference (already reported).
std::optional<std::uint64_t> compare_tree(PlayState& lib, const RState& ref, int depth,
                                          const std::string& where, Reach* reach = nullptr) {
  // Comes before the depth tests, so a node is compared even when nothing is played from it.
  if (!same_node(lib, ref, where)) return std::nullopt;
  if (depth == 0) return 1;
  auto moves = audit::legal_moves(ref);
  // The last ply is counted from the list and not played. With depth 3, two plies are played and
  // compared, the third is only listed, and only the played moves are added to reach.
  if (depth == 1) return moves.size();
  std::uint64_t leaves = 0;
  // The reference's list drives the walk. That loses nothing, because same_node has just shown
  // that the library has the same moves here.
  for (const auto& m : moves) {
    PlayState lc = copy_of(lib);
    RState rc = ref;
    std::string here = where + " " + audit::text(ref.pieces[m.piece].at) + "-" + audit::text(m.to);
    if (!play_both(lc, rc, m, here, reach)) return std::nullopt;
    auto n = compare_tree(lc, rc, depth - 1, here, reach);
    if (!n) return std::nullopt;
    leaves += *n;
  }
  return leaves;
}

// QUATRANE_AUDIT_SCALE=N runs N times as many random positions, for a long
// soak by hand; the default keeps the suite quick.
unsigned scale() {
  // atoi answers 0 for text that is not a number, and anything below 1 falls back to 1. A value of
  // 5 gives 300 playouts and 1250 sparse positions.
  const char* v = std::getenv("QUATRANE_AUDIT_SCALE");
  int n = v ? std::atoi(v) : 1;
  return n > 0 ? unsigned(n) : 1u;
}

// turn_index stays 0, so White moves first, and no en passant window is open.
PlayState start_position() {
  PlayState s;
  setup_all_pieces(s.game);
  return s;
}

// Picks a move with a lean toward captures and pawn moves, so that playouts
// reach captured kings, partner captures, promotions and en passant windows.
std::size_t pick(const RState& ref, const std::vector<audit::RMove>& moves, std::mt19937& rng) {
  // moves must not be empty, since the last line divides by its size; the playout loop stops
  // before calling with an empty list. A pawn capture goes into both lists. A move onto an empty
  // square, such as en passant, does not count as a capture here.
  std::vector<std::size_t> captures, pawns;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const auto& m = moves[i];
    bool takes = false;
    for (const auto& p : ref.pieces) takes = takes || p.at == m.to;
    if (takes) captures.push_back(i);
    if (ref.pieces[m.piece].type == 'p') pawns.push_back(i);
  }
  // Rolls 0 to 2 ask for a capture, 3 to 5 for a pawn move, and 6 and 7 for any move. With no
  // capture to make, rolls 0 to 2 fall through to the pawn line, and with no pawn move either, to
  // the full list.
  int roll = int(rng() % 8);
  if (roll < 3 && !captures.empty()) return captures[rng() % captures.size()];
  if (roll < 6 && !pawns.empty()) return pawns[rng() % pawns.size()];
  return rng() % moves.size();
}

TEST(AuditCompare, StartPositionTreeAndPerft) {
  PlayState lib = start_position();
  RState ref = audit::from_library(lib);
  ASSERT_EQ(audit::legal_move_texts(ref).size(), 20u);
  // compare_tree answers nullopt on a difference, which is not equal to any count, so a broken
  // walk fails here as well as at the node that reported it.
  EXPECT_EQ(compare_tree(lib, ref, 3, "start"), audit::perft(ref, 3));
  // All three depths run on the same lib, so each count relies on the one before having put the
  // state back.
  for (int depth = 1; depth <= 3; ++depth) {
    std::string before = audit::fingerprint(audit::from_library(lib));
    EXPECT_EQ(perft(lib, depth), audit::perft(ref, depth)) << "depth " << depth;
    EXPECT_EQ(audit::fingerprint(audit::from_library(lib)), before);
  }
}

TEST(AuditCompare, RandomPlayoutsFromTheStart) {
  Reach reach;
  for (unsigned seed = 1; seed <= 60 * scale(); ++seed) {
    std::mt19937 rng(seed);
    // Gives a length of 20 to 200 plies.
    int plies = 20 + int(rng() % 181);
    PlayState lib = start_position();
    RState ref = audit::from_library(lib);
    bool ok = true;
    for (int ply = 0; ply < plies && ok; ++ply) {
      std::string where = "seed " + std::to_string(seed) + " ply " + std::to_string(ply);
      ok = same_node(lib, ref, where);
      auto moves = audit::legal_moves(ref);
      // A colour without legal moves ends the playout early but leaves ok true, so the tree walk
      // below can still start from that final position.
      if (!ok || moves.empty()) break;
      ok = play_both(lib, ref, moves[pick(ref, moves, rng)], where, &reach);
    }
    // Seeds 10, 20 and so on also get every move from their last position played, not just one
    // picked at random.
    if (ok && seed % 10 == 0) {
      compare_tree(lib, ref, 2, "seed " + std::to_string(seed) + " end", &reach);
    }
  }
  // The playouts must have reached every special rule to be worth anything.
  EXPECT_GT(reach.crossing, 0);
  EXPECT_GT(reach.partner_taken, 0);
  // Kings can be taken because a move is limited only by attacks of the other team on the mover's
  // own king. A partner's attack, or a king left hanging by someone else, stops nothing.
  EXPECT_GT(reach.king_taken, 0);
  EXPECT_GT(reach.promotion, 0);
  EXPECT_GT(reach.ep_flag, 0);
  EXPECT_GT(reach.en_passant, 0);
  EXPECT_GT(reach.castle, 0);
}

// Random sparse positions: any piece anywhere, random home boards, moved and
// en passant flags, some colours without a king.
TEST(AuditCompare, RandomSparsePositions) {
  // Pawn is listed twice, so it comes up two times in six. King is left out because kings are
  // placed separately, at most one for each colour.
  const PieceType types[] = {PieceType::Pawn,   PieceType::Pawn, PieceType::Knight,
                             PieceType::Bishop, PieceType::Rook, PieceType::Queen};
  Reach reach;
  for (unsigned seed = 1; seed <= 250 * scale(); ++seed) {
    // Failure texts give the plain seed; to replay one, seed the generator with 1000 more.
    std::mt19937 rng(1000 + seed);
    PlayState lib;
    lib.turn_index = int(rng() % 4);
    std::vector<std::string> used;
    // Draws until it finds an unused square and marks it used. It is called at most 19 times, for
    // 4 kings and 15 extra pieces, on 128 squares, so a free one is always left.
    auto free_square = [&]() {
      for (;;) {
        std::string t;
        t += char('A' + rng() % 4);
        t += char('1' + rng() % 8);
        t += BOARDS[rng() % 4];
        if (std::find(used.begin(), used.end(), t) == used.end()) {
          used.push_back(t);
          return t;
        }
      }
    };
    for (Color c : TURN_ORDER) {
      if (rng() % 5 != 0) {
        bool at_home = rng() % 2 == 0;
        // White and Blue start on A5 and the other two on A4, each on its own board: 'R' gives
        // "A4R". An earlier king may already have been dropped there, hence the check of used
        // below.
        std::string home_sq = std::string(c == 'W' || c == 'B' ? "A5" : "A4") + c;
        std::string s = at_home && std::find(used.begin(), used.end(), home_sq) == used.end()
                            ? home_sq
                            : free_square();
        if (s == home_sq) used.push_back(s);
        // The moved flag follows at_home, not the square. A king whose home square was taken goes
        // elsewhere but still counts as unmoved.
        place(lib.game, PieceType::King, c, s, !at_home);
      }
    }
    int extra = 6 + int(rng() % 10);
    for (int i = 0; i < extra; ++i) {
      Color c = TURN_ORDER[rng() % 4];
      PieceType t = types[rng() % 6];
      auto p = place(lib.game, t, c, free_square(), rng() % 2 == 0,
                     rng() % 3 == 0 ? BOARDS[rng() % 4] : 0);
      // Only file D is flagged because build_move looks for the pawn to take there.
      // en_passant_owner stays empty: build_move reads the flag on the pawn, not the owner.
      if (t == PieceType::Pawn && p->position.file == 'D' && rng() % 2 == 0)
        p->en_passant_vulnerable = true;
    }
    // Unmoved rooks in the corners now and then, for castling.
    for (Color c : TURN_ORDER) {
      // These are the squares where can_castle_move looks for a rook when the king stands on file
      // A of its own board. The rook is placed as unmoved, and only if the corner is still free.
      for (const char* corner : {"A1", "A8"}) {
        std::string s = std::string(corner) + c;
        if (rng() % 3 == 0 && std::find(used.begin(), used.end(), s) == used.end()) {
          used.push_back(s);
          place(lib.game, PieceType::Rook, c, s, false);
        }
      }
    }
    RState ref = audit::from_library(lib);
    // One seed in 25 goes to depth 3, which makes 10 of the default 250. The answer is not needed,
    // since a difference has already been reported where it was found.
    compare_tree(lib, ref, seed % 25 == 0 ? 3 : 2, "sparse seed " + std::to_string(seed), &reach);
  }
  EXPECT_GT(reach.castle, 0);
  EXPECT_GT(reach.promotion, 0);
  EXPECT_GT(reach.king_taken, 0);
}

struct HandCase {
  const char* name;
  // A place in TURN_ORDER: 0 is White and 2 is Blue.
  int turn;
  int depth;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*build)(GameState&);
};

// except holds the letters of the colours to leave out, for cases that want such a king elsewhere
// or not at all. All the kings placed here are unmoved, so castling depends on the rest of the
// position.
void kings(GameState& g, const char* except = "") {
  const char* at[4] = {"A5W", "A4R", "A5B", "A4G"};
  for (int i = 0; i < 4; ++i) {
    if (std::string(except).find(TURN_ORDER[i]) != std::string::npos) continue;
    place(g, PieceType::King, TURN_ORDER[i], at[i], false);
  }
}

const HandCase HAND_CASES[] = {
    {"castling both ways, through and out of check", 0, 3,
     [](GameState& g) {
       kings(g);
       place(g, PieceType::Rook, 'W', "A1W", false);
       place(g, PieceType::Rook, 'W', "A8W", false);
       place(g, PieceType::Rook, 'R', "A1R", false);
       place(g, PieceType::Rook, 'R', "A8R", false);
       place(g, PieceType::Bishop, 'G', "C8W");  // attacks A6W, which White's king crosses going up
       // This rook has moved, so Blue may not castle with it. Depth 3 gets as far as listing
       // Blue's moves, after one by White and one by Red.
       place(g, PieceType::Rook, 'B', "A8B", true);
     }},
    {"castling with a moved rook, a blocked path, an attacked path square", 0, 2,
     [](GameState& g) {
       kings(g);
       // White can castle neither way: this rook has moved, and the knight on A7W stands between
       // the king and the unmoved rook on A8W.
       place(g, PieceType::Rook, 'W', "A1W", true);
       place(g, PieceType::Rook, 'W', "A8W", false);
       place(g, PieceType::Knight, 'W', "A7W", true);
       place(g, PieceType::Rook, 'R', "A1R", false);
       place(g, PieceType::Rook, 'R', "A8R", false);
       place(g, PieceType::Rook, 'W', "C3R");  // attacks A3R on Red's path
     }},
    {"king crossing two ranks down is no castling", 0, 2,
     [](GameState& g) {
       // With the king on file D, a two-rank change can be castling on its own board or a step
       // across the centre onto another. build_move tells them apart by the board.
       place(g, PieceType::King, 'W', "D5W", false);
       place(g, PieceType::Rook, 'W', "D1W", false);
       place(g, PieceType::Rook, 'W', "D8W", false);
       place(g, PieceType::King, 'R', "A4R");
       place(g, PieceType::King, 'B', "A5B");
       place(g, PieceType::King, 'G', "A4G");
     }},
    {"en passant window across three colours", 2, 4,
     [](GameState& g) {
       kings(g);
       // The double step lands on D3B, between White's D4B and Green's D2B. A pawn stepping from
       // file D to the empty C3B then takes it. Green and White both move before Blue's turn
       // closes the window, and depth 4 plays both replies.
       place(g, PieceType::Pawn, 'B', "B3B", false);
       place(g, PieceType::Pawn, 'W', "D4B", true, 'W');
       place(g, PieceType::Pawn, 'G', "D2B", true, 'G');
       place(g, PieceType::Pawn, 'R', "B6R", false);
       place(g, PieceType::Pawn, 'W', "D5R", true, 'W');
     }},
    {"a flagged pawn of the mover's own colour is not taken", 0, 2,
     [](GameState& g) {
       kings(g);
       // In play, White's flags would be gone by White's turn. Setting them by hand puts flagged
       // pawns of the mover's own colour on the board, which the colour test in build_move must
       // pass over.
       auto p = place(g, PieceType::Pawn, 'W', "D3R", true, 'W');
       p->en_passant_vulnerable = true;
       auto q = place(g, PieceType::Pawn, 'W', "D4W", true, 'W');
       q->en_passant_vulnerable = true;
       place(g, PieceType::Pawn, 'R', "D3W", true, 'R')->en_passant_vulnerable = true;
     }},
    {"an en passant capture is judged with the taken pawn still standing", 0, 2,
     [](GameState& g) {
       kings(g, "W");
       // The step D4B to C3B takes D3B and clears file D between the rook on D7B and this king.
       // With D3B still counted as standing, the rook is blocked and the move is legal. The taken
       // pawn belongs to White's partner, as en passant asks only for another colour.
       place(g, PieceType::King, 'W', "D2B");
       place(g, PieceType::Pawn, 'W', "D4B", true, 'W');
       place(g, PieceType::Pawn, 'B', "D3B", true)->en_passant_vulnerable = true;
       place(g, PieceType::Rook, 'R', "D7B");
     }},
    {"castling refused through a square attacked across the centre", 0, 2,
     [](GameState& g) {
       kings(g);
       // A3W is the square where White's king would land going down, so the second step of the
       // loop in can_castle_move refuses it.
       place(g, PieceType::Rook, 'W', "A1W", false);
       place(g, PieceType::Rook, 'W', "A8W", false);
       place(g, PieceType::Rook, 'G', "D6G");  // crosses onto rank 3: D3W, C3W, B3W, A3W
     }},
    {"promotions by step and by capture", 0, 3,
     [](GameState& g) {
       kings(g);
       // The last argument is the home board. On A5R this pawn is on file A away from board W, so
       // it promotes; the pawn on B3G can do so by taking the knight on A2G.
       place(g, PieceType::Pawn, 'W', "B5R", true, 'W');
       place(g, PieceType::Pawn, 'W', "B3G", true, 'W');
       place(g, PieceType::Knight, 'G', "A2G");
       place(g, PieceType::Pawn, 'R', "B7W", true, 'R');
       place(g, PieceType::Pawn, 'B', "B1R", true, 'B');
     }},
    {"kings taken by partner and by opponent", 0, 3,
     [](GameState& g) {
       kings(g, "R");
       place(g, PieceType::Queen, 'W', "C5B");  // may take its partner's king
       // Green is fourth to move and depth 3 ends before its turn, so this capture is seen in the
       // rook's candidate targets and in White's checks, not as a played move.
       place(g, PieceType::Rook, 'G', "A1W");   // may take White's king
       place(g, PieceType::Bishop, 'B', "D4G");
       place(g, PieceType::Knight, 'G', "C6B");
     }},
    {"crossings of every piece type", 0, 2,
     [](GameState& g) {
       kings(g);
       place(g, PieceType::Rook, 'W', "C2W");
       place(g, PieceType::Pawn, 'R', "B7R");
       place(g, PieceType::Bishop, 'W', "D7B");
       place(g, PieceType::Pawn, 'B', "D7G");
       place(g, PieceType::Bishop, 'W', "C3W");
       place(g, PieceType::Knight, 'W', "D3W");
       place(g, PieceType::Queen, 'W', "D8W");
       place(g, PieceType::Pawn, 'W', "D4W", true);
       place(g, PieceType::Rook, 'W', "C3R");
       place(g, PieceType::Knight, 'R', "C5G");
     }},
};

TEST(AuditCompare, HandMadePositions) {
  for (const auto& c : HAND_CASES) {
    PlayState lib;
    lib.turn_index = c.turn;
    c.build(lib.game);
    RState ref = audit::from_library(lib);
    // Checks the leaf count of the node-by-node walk first. That walk plays on copies, so lib is
    // still in the built position when the library's own perft runs on it below.
    EXPECT_EQ(compare_tree(lib, ref, c.depth, c.name), audit::perft(ref, c.depth)) << c.name;
    std::string before = audit::fingerprint(ref);
    EXPECT_EQ(perft(lib, c.depth), audit::perft(ref, c.depth)) << c.name;
    EXPECT_EQ(audit::fingerprint(audit::from_library(lib)), before) << c.name;
  }
}

}  // namespace
}  // namespace quatrane::rules
