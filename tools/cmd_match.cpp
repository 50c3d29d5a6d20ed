// quatrane-tool match --a PLAYER --b PLAYER --games N [--seed S]
// [--max-plies P] [--jobs J]: whole games between two bot players, headless,
// through the game shell's move pipeline. Games are numbered from 1; side A
// plays White and Black in even-numbered games and Red and Green in odd ones.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bots/ai_engine.h"
#include "bots/random_move.h"
#include "game/shell/ai_turn.h"
#include "game/shell/game_shell.h"
#include "game/shell/turns.h"
#include "tools/bot_args.h"
#include "tools/commands.h"

namespace quatrane::tool {

namespace {

// Plays a numbered series of games between two bot players and prints one line per game and a
// final tally. The command turns its options into two players and a set of limits, then starts
// worker threads that take game numbers from a shared counter and play each game on a shell of
// their own. Within a game, each ply picks the player who owns the colour to move, asks it for a
// move and feeds that move to the shell. Results go into slots indexed by game, guarded by one
// mutex, and the main thread prints them in game order.
struct Player {
  enum class Kind { Easy, Hard, Random } kind = Kind::Easy;
  std::optional<double> time_limit;
  std::optional<long long> node_limit;
  std::string text;
};

// "easy", "hard", "hard:time=SECONDS", "hard:nodes=N" or "random".
std::optional<Player> parse_player(const std::string& text) {
  Player p;
  p.text = text;
  if (text == "easy") return p;
  if (text == "random") {
    p.kind = Player::Kind::Random;
    return p;
  }
  if (text == "hard") {
    p.kind = Player::Kind::Hard;
    return p;
  }
  const std::string time_prefix = "hard:time=", nodes_prefix = "hard:nodes=";
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  // "hard:time=2.5" leaves "2.5" to be parsed as the limit.
  if (text.rfind(time_prefix, 0) == 0) {
    p.kind = Player::Kind::Hard;
    p.time_limit = parse_seconds(text.substr(time_prefix.size()));
    // Text that does not parse and a limit of zero or less both reject the whole player, so a
    // Player that comes back holds either no time limit or a positive one.
    if (!p.time_limit || *p.time_limit <= 0) return std::nullopt;
    return p;
  }
  if (text.rfind(nodes_prefix, 0) == 0) {
    p.kind = Player::Kind::Hard;
    p.node_limit = parse_whole(text.substr(nodes_prefix.size()));
    if (!p.node_limit || *p.node_limit < 1) return std::nullopt;
    return p;
  }
  return std::nullopt;
}

// Seen from the two sides, not from the colours, because the sides swap colours from game to game.
enum class Outcome { AWins, BWins, Draw };

// The outcome starts as a draw, so the early returns in play_game only have to fill in the reason.
struct GameResult {
  Outcome outcome = Outcome::Draw;
  std::string reason;
  int plies = 0;
};

// Headless runs print nothing of the shell's console lines.
void silent(std::string_view) {}

// Returns nothing when the player has no move to offer. Either kind of answer is turned into a
// rules::Move against the live shell.
std::optional<rules::Move> choose(shell::GameShell& shell, const Player& player, bots::AiRng& rng) {
  const rules::Color color = shell.current_turn();
  if (player.kind == Player::Kind::Random) {
    auto m = bots::choose_random_move(color, shell.game(), &rng);
    if (!m) return std::nullopt;
    return shell::build_move(shell, *m->piece, m->to_pos);
  }
  bots::AiLimits limits;
  limits.node_limit = player.node_limit;
  // Time is switched off only when a node limit stands alone. parse_player sets at most one of the
  // two, so "hard:nodes=5000" runs without a clock, while plain "hard" passes neither limit.
  limits.no_time_limit = player.node_limit && !player.time_limit;
  // The search gets its own deep copy, and its answer is then resolved against the shell's real
  // game.
  rules::GameState copy = shell.game().deep_copy();
  const auto answer =
      bots::choose_ai_move(color, copy, player.kind == Player::Kind::Hard ? "hard" : "easy",
                           player.time_limit, &rng, nullptr, limits);
  if (!answer) return std::nullopt;
  return shell::resolve_ai_answer(shell, color, *answer);
}

// Events, clock, shell and generator are all local, so games on different threads share none of
// them.
GameResult play_game(int number, const Player& a, const Player& b, std::uint64_t seed,
                     int max_plies) {
  shell::NullShellEvents events;
  shell::ManualClock clock;
  shell::GameShell shell(events, clock);
  shell.hooks.console_line = silent;
  // The generator is seeded from the seed and the game number alone, so the thread that picks up a
  // game does not alter its random stream. Seed 1, game 1 gives 1000003 + 7919 = 1007922.
  bots::AiRng rng(seed * 1000003u + std::uint64_t(number) * 7919u);
  const bool a_is_white_black = number % 2 == 0;
  GameResult result;
  for (; result.plies < max_plies && !shell.turn.game_over; ++result.plies) {
    const rules::Color color = shell.current_turn();
    const bool white_black = color == 'W' || color == 'B';
    // A moves when the colour's pair matches A's pair. In game 3 A has Red and Green: for 'R' both
    // flags are false, so A moves; for 'W' they differ, so B moves.
    const Player& player = white_black == a_is_white_black ? a : b;
    auto move = choose(shell, player, rng);
    if (!move) {
      result.reason = std::string("no legal move for ") + std::string(rules::color_name(color));
      return result;
    }
    shell::play_bot_move(shell, *move);
  }
  if (!shell.turn.game_over) {
    result.reason = "ply limit";
    return result;
  }
  if (!shell.turn.game_over_mated) {
    result.reason = "stalemate";
    return result;
  }
  const rules::Color mated = *shell.turn.game_over_mated;
  // The same comparison as for the player to move. In game 3 a mated 'G' gives false == false, so
  // A lost and B wins.
  const bool a_lost = (mated == 'W' || mated == 'B') == a_is_white_black;
  result.outcome = a_lost ? Outcome::BWins : Outcome::AWins;
  result.reason = std::string(rules::color_name(mated)) + " checkmated";
  return result;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "quatrane-tool match: %s\n", message.c_str());
  std::fputs(
      "usage: quatrane-tool match --a PLAYER --b PLAYER --games N [--seed S] [--max-plies P] "
      "[--jobs J]\n  PLAYER: easy, hard, hard:time=SECONDS, hard:nodes=N or random\n",
      stderr);
  return 2;
}

}  // namespace

int cmd_match(const Args& args) {
  std::optional<Player> a, b;
  std::optional<long long> games;
  long long seed = 1, max_plies = 400, jobs = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Each option takes a value, so this is checked before the name is looked at. An unknown word
    // at the very end is therefore reported as needing a value.
    if (i + 1 >= args.size()) return usage_error(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--a" || arg == "--b") {
      auto p = parse_player(value);
      if (!p) return usage_error("unknown player '" + value + "'");
      (arg == "--a" ? a : b) = p;
    } else if (arg == "--games") {
      games = parse_whole(value);
      if (!games || *games < 1) return usage_error("--games needs a whole number above 0");
    } else if (arg == "--seed") {
      auto s = parse_whole(value);
      if (!s) return usage_error("--seed needs a whole number");
      seed = *s;
    } else if (arg == "--max-plies") {
      auto p = parse_whole(value);
      if (!p || *p < 1) return usage_error("--max-plies needs a whole number above 0");
      max_plies = *p;
    } else if (arg == "--jobs") {
      auto j = parse_whole(value);
      if (!j || *j < 1 || *j > 256) return usage_error("--jobs needs 1 to 256");
      jobs = *j;
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (!a || !b) return usage_error("--a and --b are required");
  if (!games) return usage_error("--games is required");

  const int n = int(*games);
  std::vector<std::optional<GameResult>> results(n);
  std::mutex m;
  std::condition_variable cv;
  // Index of the next game to hand out, read and advanced only under the mutex.
  int next = 0;
  auto worker = [&] {
    for (;;) {
      int index;
      {
        std::lock_guard lock(m);
        if (next >= n) return;
        index = next++;
      }
      // Played with the mutex released, otherwise the games would run one after another whatever
      // the number of jobs.
      GameResult r = play_game(index + 1, *a, *b, std::uint64_t(seed), int(max_plies));
      {
        std::lock_guard lock(m);
        results[index] = std::move(r);
      }
      cv.notify_all();
    }
  };
  std::vector<std::thread> threads;
  // No more threads than games: 8 jobs for 3 games start 3 threads.
  for (long long j = 0; j < std::min<long long>(jobs, n); ++j) threads.emplace_back(worker);

  int a_wins = 0, b_wins = 0, draws = 0;
  for (int i = 0; i < n; ++i) {
    GameResult r;
    {
      std::unique_lock lock(m);
      // Waits for this one slot, so game 1 is printed first even if game 2 ends sooner. The
      // predicate also covers a result stored before the wait began.
      cv.wait(lock, [&] { return results[i].has_value(); });
      r = *results[i];
    }
    const char* verdict = "draw";
    if (r.outcome == Outcome::AWins) {
      verdict = "A wins";
      ++a_wins;
    } else if (r.outcome == Outcome::BWins) {
      verdict = "B wins";
      ++b_wins;
    } else {
      ++draws;
    }
    std::printf("game %d: A (%s) plays %s, B (%s) plays %s: %s, %s, %d plies\n", i + 1,
                a->text.c_str(), (i + 1) % 2 == 0 ? "W+B" : "R+G", b->text.c_str(),
                (i + 1) % 2 == 0 ? "R+G" : "W+B", verdict, r.reason.c_str(), r.plies);
    // Flushed after each game so that progress shows at once when the output goes to a pipe or
    // file.
    std::fflush(stdout);
  }
  // The workers use this function's locals by reference, and destroying a thread that is still
  // joinable ends the program, so all are joined before returning.
  for (auto& t : threads) t.join();
  std::printf("result: %d %d %d\n", a_wins, b_wins, draws);
  return 0;
}

}  // namespace quatrane::tool
