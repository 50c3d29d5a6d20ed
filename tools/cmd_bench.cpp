// quatrane-tool bench [--depth D]: the hard searcher on a fixed set of
// positions to a fixed depth, no time limit, fixed seed. NODES depends only on
// the build, so a change in it means the search itself changed.
#include <chrono>
#include <cstdio>
#include <string>

#include "bots/ai_engine.h"
#include "bots/position_text.h"
#include "bots/searcher.h"
#include "tools/bot_args.h"
#include "tools/commands.h"

namespace quatrane::tool {

namespace {

// One table row: the label goes into the output's 36-character column, the text is position
// notation for parse_position_text.
struct BenchPosition {
  const char* label;
  const char* text;
};

// The start position and positions taken from bot games: openings, middle
// games with pieces across the centre, endgames with pawns near promotion.
const BenchPosition BENCH_POSITIONS[] = {
    {"start", ""},
    {"opening, knights out",
     "B WRA1W WNA2W WBA3W WQA4W WRA8W WNC6W* WBA6W WKA5W WPB1W WPB2W WPD3W* WPB4W WPB5W "
     "WPB6W WPB7W WPB8W BRA1B BNA2B BBA3B BQA4B BRA8B BNA7B BBA6B BKA5B BPD1B* BPB2B BPB3B "
     "BPB4B BPB5B BPB6B BPB7B BPB8B RRA1R RNA2R RBA3R RQA5R RRA8R RNC6R* RBA6R RKA4R RPB1R "
     "RPB2R RPB3R RPB4R RPB5R RPB6R RPB7R RPD8R* GRA1G GNA2G GBA3G GQA5G GRA8G GNC8G* "
     "GBA6G GKA4G GPB1G GPB2G GPB3G GPB4G GPB5G GPB6G GPB7G GPB8G"},
    {"opening, queen and knight across",
     "B WRA1W WNA2W WBA3W WQA4W WRA8W WND4R* WBA6W WKA5W WPB1W WPD7G* WPB3W WPB4W WPB5W "
     "WPB6W WPB7W WPB8W BRA1B BND7R* BBA3B BQA4B BRA8B BNA7B BBA6B BKA5B BPB1B BPB2B BPB3B "
     "BPB4B BPB5B BPB6B BPD7B* BPB8B RRA1R RNA2R RBA3R RQA5R RRA8R RNC8R* RBA6R RKA4R "
     "RPD8W* RPB2R RPB3R RPB5R RPB6R RPB7R RPB8R GRA1G GNC3G* GBA3G GQA5G GRA8G GNA7G "
     "GBA6G GKA4G GPB1G GPB3G GPB4G GPB5G GPB6G GPB7G GPB8G"},
    {"opening, first captures",
     "W WRA1W WNA2W WBA3W WQA4W WRA8W WBC8W* WKA5W WPB2W WPB3W WPD5R* WPB5W WPB6W WPB8W "
     "BRA1B BNA2B BBC1B* BQA4B BRA8B BNA7B BBA6B BKA5B BPB1B BPD3B* BPB4B BPB5B BPB6B "
     "BPB7B BPB8B RNA2R RBA3R RQA5R RRB1W* RNA7R RBB7R* RKA4R RPB2R RPB3R RPB4R RPB5R "
     "RPB6R GRA1G GNC1G* GBA3G GQA5G GRA8G GNA7G GBA6G GKA4G GPB1G GPB2G GPC3G* GPB4G "
     "GPB5G GPD6G* GPD2W* GPD8G*"},
    {"opening, early attack",
     "W WRA1W WNA2W WBA3W WQA4W WBA6W WKA5W WPB1W WPB2W WPB3W WPC4W* WPB5W WPB6W WPB7W "
     "WPD1G* BRA1B BNA2B BBA3B BQA4B BNA7B BKA5B BPD8R* BPB2B BPB3B BPB4B BPB5B BPD2G* "
     "BPB8B RRB1R* RNC3R* RBC5R* RQA5R RRA8R RNA7R RBA8B* RKA4R RPB2R RPB3R RPB5R RPB6R "
     "RPB8R GRA1G GNB6B* GBA3G GQA5G GRA8G GND4R* GBA6G GKA4G GPB1G GPB2G GPB3G GPB4G "
     "GPB5G GPB6G GPB7G GPD8G*"},

    {"middle game, pieces crossed",
     "W WNA2W WBA3W WQA4W WRA8W WBA6W WKA5W WPD7G* WPD3W* WPB4W WPB5W WPB6W WPB7W WPB8W "
     "BRA1B BBA3B BQA4B BRA8B BND6B* BBA6B BKA5B BPC1B* BPB2B BPD3B* BPB4B BPD3R* BPB6B "
     "BPB8B RRA2R* RBA3R RQA5R RRA8R RND8R* RBA6R RKA4R RPD8W* RPB2R RPB3R RPB5R RPB6R "
     "RPB7R RPB8R GRA1G GBA3G GQC3G* GRB8G* GNA7G GBA6G GKA4G GPC1G* GPB3G GPB5G GPC7G*"},
    {"middle game, open lines",
     "W WRA1W WNA2W WBA3W WQC5B* WBA6W WKA5W WPB1W WPB2W WPB3W WPB5W WPB6W WPB7W WPD1G* "
     "BNA2B BBA3B BNB5B* BKA4B* BPD8R* BPC2B* BPB3B BPB4B BPD2G* RBC5R* RQA5R RRA8R RNA7R "
     "RBA8B* RKA3R* RPC3R* RPB3R RPB5R RPB6R RPB8R GRA1G GBA3G GQA5G GRD8G* GBD7R* GKA4G "
     "GPB1G GPB2G GPB3G GPB4G GPD5G* GPB6G GPB7G"},
    {"middle game, castled kings",
     "W WRB8G* WNA4W* WBB2W* WRA8W WBB7W* WKA5W WPB4W WPB5W WPB6W WPB8W BBA3B BQA4B BRA7B* "
     "BBA6B BKB6B* BPD8W* BPC1B* BPD6G* BPB4B BPB5B BPB7B BPB8B RRA1R RBA3R RQA5R RKA4R "
     "RPC1R* RPB2R RPC3R* RPB4R RPD5R* RPC7R* RPD6R* GRA2G* GBA3G GQA6G* GBB5G* GKA5G* "
     "GPB1G GPB4G GPB6G"},
    {"middle game, queens abroad",
     "W WRB2W* WNA2W WBA3W WQA4W WRA8W WKA5W WPB5W WPB6W WPB8W BRA1B BNA2B BBC7G* BQA4B "
     "BRA8B BNA7B BBA6B BKA5B BPB1B BPB4B BPB5B BPB6B BPB7B BPB8B RNA2R RBA3R RQB5R* "
     "RBD5R* RKA4R RPB2R RPB3R RPB4R GRA1G GND7B* GBA3G GQA5G GRA8G GNC8G* GBA6G GKA4G "
     "GPB1G GPB2G GPC3G* GPB4G GPB5G GPD8G*"},

    {"middle game, thin boards",
     "W WNA2W WQD5R* WRA8W WKA5W WPB5W WPB6W WPB8W BRA1B BND5G* BQA4B BRA8B BNA7B BBA6B "
     "BKA5B BPB1B BPB4B BPB5B BPB7B BPB8B RND7B* RBA3R RKA4R* RPB2R RPB3R RPB4R GRA1G "
     "GBA3G GRA8G GNC8G* GBA6G GKA5G* GPB1G GPB2G GPD3G* GPB5G GPD8G*"},

    {"late middle game",
     "B WNB2W* WBA3G* WRA8W WKA5W WPB4W WPB5W WPB6W WPB8W BBA3B BRA7B* BBB7B* BKB6B* "
     "BPD8W* BPC1B* BPB5B BPB8B RBA3R RQD4B* RKB5R* RPC1R* RPD3R* RPB4R RPD7R* RPD6R* "
     "GQA7G* GKA5G* GPB1G GPB4G"},
    {"endgame, pawns racing",
     "B WRB6G* WKB5W* WPD7G* WPC6W* WPB7W WPC8W* BBA3B BRA7B* BBA6G* BKA6B* BPD3B* BPB4B "
     "BPB6B BPB8B RKA3R* RPD8W* RPD2R* RPC3R* RPB5R RPD2B* GKD6W* GPC1G* GPD7R* GPC7G*"},
    {"endgame, few pieces",
     "W WRD3R* WKC4W* WPD7G* WPC6W* WPD2B* WPC8W* BBB2B* BRD8W* BBB7W* BKB6B* BPD7R* BPB4B "
     "BPC6B* BPD1G* RKB6R* GKD2G* GPC1G* GPC7G*"},
    {"endgame, promotions ahead",
     "W WKA5W WPB3R* WPC6G* WRD2W* WPB2B* RKB4R* RPC5W* RPB6B* RRA8R BKA6B* BPC2R* BQD7G* "
     "GKA4G GPB5W* GNC3G* GPC7R*"},
};

// Node totals can only be compared between runs of the same depth.
constexpr int DEFAULT_BENCH_DEPTH = 6;
// The position's number is added to this, so position 1 shuffles with 20261012 and position 2 with
// 20261013.
constexpr std::uint64_t BENCH_SEED = 20261011;

}  // namespace

// Searches every table position in turn and prints a line for each, then the totals. Returns 2 for
// bad arguments and 1 when a table position does not parse, which ends the run before the summary
// line.
int cmd_bench(const Args& args) {
  int depth = DEFAULT_BENCH_DEPTH;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A trailing --depth without a value fails this test and is reported as an unknown argument.
    // If the option is repeated, the last value wins.
    if (args[i] == "--depth" && i + 1 < args.size()) {
      auto d = parse_whole(args[++i]);
      // The range is checked on the long long, so the cast to int below cannot lose anything.
      if (!d || *d < 1 || *d > 64) {
        std::fprintf(stderr, "quatrane-tool bench: --depth needs a whole number from 1 to 64\n");
        return 2;
      }
      depth = int(*d);
    } else {
      std::fprintf(stderr, "quatrane-tool bench: unknown argument '%s'\n", args[i].c_str());
      std::fputs("usage: quatrane-tool bench [--depth D]\n", stderr);
      return 2;
    }
  }
  long long total_nodes = 0;
  double total_seconds = 0;
  int index = 0;
  for (const auto& pos : BENCH_POSITIONS) {
    ++index;
    // A fresh setup for each position matters because setup_all_pieces only appends; a reused one
    // would pile up pieces.
    bots::PositionSetup setup;
    if (*pos.text) {
      std::string error;
      // Entries with text are parsed, and a failure names the position by the same 1-based number
      // the result lines use.
      auto parsed = bots::parse_position_text(pos.text, &error);
      if (!parsed) {
        std::fprintf(stderr, "quatrane-tool bench: position %d: %s\n", index, error.c_str());
        return 1;
      }
      // Replaces the whole setup, side to move included.
      setup = std::move(*parsed);
    } else {
      // Only the pieces are filled in here; the turn keeps the default of PositionSetup.
      rules::setup_all_pieces(setup.game);
    }
    bots::SearchBoard board(setup.game, setup.turn);
    auto root = board.legal_moves(board.turn);
    // A new generator per position keeps its shuffle independent of how many random numbers the
    // earlier positions used, so adding or removing moves in one does not disturb the others.
    bots::AiRng rng(BENCH_SEED + index);
    // The shuffled list is what think receives, so its order has to be repeatable for the node
    // count to be.
    bots::shuffle_moves(root, rng);
    // No time limit is passed, only the depth, so a slow machine does the same work as a fast one.
    bots::Searcher searcher(board, std::nullopt, depth);
    // The clock covers think alone; parsing, move generation and shuffling stay out of the speed
    // figure.
    const double start = bots::monotonic_seconds();
    auto [best, report] = searcher.think(root);
    const double seconds = bots::monotonic_seconds() - start;
    // Each position has its own Searcher, so its counter is added to the total exactly once.
    total_nodes += searcher.nodes;
    total_seconds += seconds;
    std::string move = "none";
    // With no legal moves there is no best move to convert, and the line prints "none".
    if (!root.empty()) {
      const auto [from, to] = bots::_to_positions(best);
      move = rules::square_text(from) + " " + rules::square_text(to);
    }
    // The score comes from the last entry of the report, or is 0 when the report is empty.
    const int score = report.empty() ? 0 : report.back().score;
    std::printf("%2d %-36s depth %d score %d nodes %lld ms %lld best %s\n", index, pos.label,
                searcher.completed_depth, score, searcher.nodes,
                (long long)(seconds * 1000.0 + 0.5), move.c_str());
    // Pushes each line out as soon as its position is finished, so progress shows even when the
    // output goes to a pipe or file.
    std::fflush(stdout);
  }
  // Adding 0.5 before the cast rounds to the nearest millisecond: 1.2346 s becomes 1235.1 and
  // prints as 1235.
  const long long ms = (long long)(total_seconds * 1000.0 + 0.5);
  // Uses the unrounded seconds, and gives 0 if the clock measured no time at all. For example,
  // 1000000 nodes in 0.4 s are 2500000 nodes a second.
  const long long nps = total_seconds > 0 ? (long long)(double(total_nodes) / total_seconds) : 0;
  std::printf("bench: %lld nodes %lld ms %lld nps\n", total_nodes, ms, nps);
  return 0;
}

}  // namespace quatrane::tool
