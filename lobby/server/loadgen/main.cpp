// quatrane-loadgen: measures how the LAN session server relays MOVE lines in
// a running four-player game on loopback.
//
//   quatrane-loadgen [--port N] [--samples N] [--moves N] [--window N] [--flood N]
//
// Without --port it runs a server of its own on a free port (log lines are
// formatted as usual but discarded; no message budget). With --port it loads
// a server that is already running on 127.0.0.1, for example
// `quatrane-tool lan-server --message-rate 0` (the default budget of 100
// lines a second would close the load's own connections).
//
// Latency: one game sends a MOVE, waits until all four game connections have
// it, and sends the next; the figure is the time from the send to each
// arrival. Throughput: one game sends --moves lines as fast as the four
// readers keep up (at most --window lines ahead of the slowest).
//
// --flood N adds N more connections that send 1 MiB BROADCAST lines without
// pause for the whole run (reading and discarding what they are sent), to
// show what such a sender does to the relay of moves.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/line_splitter.h"
#include "common/log.h"
#include "common/transport.h"
#include "lobby/server/server.h"

namespace {

using namespace quatrane;
using Clock = std::chrono::steady_clock;

struct Options {
  std::uint16_t port = 0;
  bool own_server = true;
  int samples = 5000;
  int moves = 200000;
  int window = 2000;
  int flood = 0;
};

// Reads lines from one connection; counts MOVE lines and stamps each.
class Reader {
 public:
  explicit Reader(std::unique_ptr<common::Transport> link) : link_(std::move(link)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Reader() {
    link_->shutdown();
    thread_.join();
  }
  common::Transport& link() { return *link_; }
  long moves() const { return moves_.load(std::memory_order_acquire); }
  Clock::time_point last_move_time() const {
    return Clock::time_point(Clock::duration(last_stamp_.load(std::memory_order_acquire)));
  }
  // Waits for a line starting with `prefix`, other lines skipped.
  bool wait_prefix(const std::string& prefix) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        for (auto it = other_.begin(); it != other_.end(); ++it) {
          if (it->rfind(prefix, 0) == 0) {
            other_.erase(other_.begin(), it + 1);
            return true;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

 private:
  void run() {
    common::LineSplitter splitter;
    std::vector<std::string> lines;
    while (true) {
      const auto r = link_->receive();
      if (r.kind != common::Received::Kind::DATA) break;
      lines.clear();
      splitter.feed(r.data, lines);
      const auto now = Clock::now();
      long count = 0;
      for (auto& line : lines) {
        if (line.rfind("MOVE|", 0) == 0) {
          ++count;
        } else {
          std::lock_guard lock(mutex_);
          other_.push_back(std::move(line));
        }
      }
      if (count) {
        last_stamp_.store(now.time_since_epoch().count(), std::memory_order_release);
        moves_.fetch_add(count, std::memory_order_release);
      }
    }
  }

  std::unique_ptr<common::Transport> link_;
  std::atomic<long> moves_{0};
  std::atomic<Clock::rep> last_stamp_{0};
  std::mutex mutex_;
  std::vector<std::string> other_;
  std::thread thread_;
};

// Sends 1 MiB BROADCAST lines until stopped or cut off; a thread of its own
// reads and drops whatever the server sends it.
class Flooder {
 public:
  Flooder(std::unique_ptr<common::Transport> link, const std::atomic<bool>& stop)
      : link_(std::move(link)) {
    drain_ = std::thread([this] {
      while (link_->receive().kind == common::Received::Kind::DATA) {
      }
    });
    send_ = std::thread([this, &stop] {
      const std::string line = "BROADCAST|" + std::string(1024 * 1024 - 16, 'f');
      while (!stop.load() && !link_->send(line)) ++sent_;
    });
  }
  ~Flooder() {
    link_->shutdown();
    send_.join();
    drain_.join();
  }
  long sent() const { return sent_.load(); }

 private:
  std::unique_ptr<common::Transport> link_;
  std::atomic<long> sent_{0};
  std::thread drain_;
  std::thread send_;
};

std::unique_ptr<Reader> open(std::uint16_t port) {
  auto result = common::connect_tcp("127.0.0.1", port);
  if (!result.transport) {
    std::fprintf(stderr, "quatrane-loadgen: %s\n", result.error.c_str());
    return nullptr;
  }
  return std::make_unique<Reader>(std::move(result.transport));
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

bool parse_args(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const int value = std::atoi(argv[++i]);
    if (arg == "--port" && value > 0 && value < 65536) {
      options.port = static_cast<std::uint16_t>(value);
      options.own_server = false;
    } else if (arg == "--samples" && value > 0) {
      options.samples = value;
    } else if (arg == "--moves" && value > 0) {
      options.moves = value;
    } else if (arg == "--window" && value > 0) {
      options.window = value;
    } else if (arg == "--flood" && value >= 0) {
      options.flood = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_args(argc, argv, options)) {
    std::fputs(
        "usage: quatrane-loadgen [--port N] [--samples N] [--moves N] [--window N] [--flood N]\n",
        stderr);
    return 2;
  }

  std::unique_ptr<server::ServerController> own;
  if (options.own_server) {
    common::set_callback([](const std::string&) {});
    // It measures how fast moves are relayed, so its own server gives each
    // connection an unlimited message budget.
    server::ServerOptions options_of_own{"127.0.0.1", 0};
    options_of_own.message_rate = 0;
    own = std::make_unique<server::ServerController>(options_of_own);
    if (!own->start()) {
      std::fputs("quatrane-loadgen: cannot start a server\n", stderr);
      return 1;
    }
    options.port = own->server().port();
  }

  // A running game: host and three players, every board owned, four games.
  const std::vector<std::string> names = {"Host", "P1", "P2", "P3"};
  std::vector<std::unique_ptr<Reader>> lobbies;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto lobby = open(options.port);
    if (!lobby) return 1;
    lobby->link().send(i == 0 ? "HOST|Host||PRIVATE" : "NAME|" + names[i]);
    if (!lobby->wait_prefix("WELCOME|")) {
      std::fputs("quatrane-loadgen: not welcomed (is the game full?)\n", stderr);
      return 1;
    }
    lobbies.push_back(std::move(lobby));
  }
  auto& host = lobbies[0]->link();
  host.send("END_GAME");  // a reused server may still be in a game
  host.send("ASSIGN_BOARD|B|P1");
  host.send("ASSIGN_BOARD|R|P2");
  host.send("ASSIGN_BOARD|G|P3");
  host.send("START_GAME");
  if (!lobbies[0]->wait_prefix("GAME_STARTED")) {
    std::fputs("quatrane-loadgen: the game did not start\n", stderr);
    return 1;
  }
  std::vector<std::unique_ptr<Reader>> games;
  for (const auto& name : names) {
    auto game = open(options.port);
    if (!game) return 1;
    game->link().send("GAME_CONNECT|" + name);
    if (!game->wait_prefix("BOARD_ASSIGNMENTS|")) {
      std::fputs("quatrane-loadgen: game connection refused\n", stderr);
      return 1;
    }
    games.push_back(std::move(game));
  }
  std::atomic<bool> stop_flood{false};
  std::vector<std::unique_ptr<Flooder>> flooders;
  for (int i = 0; i < options.flood; ++i) {
    auto result = common::connect_tcp("127.0.0.1", options.port);
    if (!result.transport) {
      std::fprintf(stderr, "quatrane-loadgen: %s\n", result.error.c_str());
      return 1;
    }
    flooders.push_back(std::make_unique<Flooder>(std::move(result.transport), stop_flood));
  }

  auto& sender = games[1]->link();  // P1's game, owner of board B
  const auto all_have = [&](long n) {
    for (const auto& g : games) {
      if (g->moves() < n) return false;
    }
    return true;
  };

  // Latency, one MOVE at a time.
  std::vector<double> arrivals_us;
  std::vector<double> last_us;
  long expected = 0;
  for (int i = 0; i < options.samples; ++i) {
    const auto sent = Clock::now();
    sender.send("MOVE|D2B|D4B");
    ++expected;
    const auto deadline = sent + std::chrono::seconds(5);
    while (!all_have(expected)) {
      if (Clock::now() > deadline) {
        std::fputs("quatrane-loadgen: a MOVE was lost\n", stderr);
        return 1;
      }
    }
    double slowest = 0;
    for (const auto& g : games) {
      const double us =
          std::chrono::duration<double, std::micro>(g->last_move_time() - sent).count();
      arrivals_us.push_back(us);
      slowest = std::max(slowest, us);
    }
    last_us.push_back(slowest);
  }

  // Throughput, pipelined.
  const auto slowest_count = [&] {
    long least = games[0]->moves();
    for (const auto& g : games) least = std::min(least, g->moves());
    return least;
  };
  const long base = expected;
  const auto start = Clock::now();
  for (int i = 0; i < options.moves; ++i) {
    while (base + i - slowest_count() >= options.window) std::this_thread::yield();
    if (sender.send("MOVE|C7R|C5R")) {
      std::fputs("quatrane-loadgen: send failed\n", stderr);
      return 1;
    }
  }
  const long total = base + options.moves;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!all_have(total)) {
    if (Clock::now() > deadline) {
      std::fputs("quatrane-loadgen: MOVE lines were lost\n", stderr);
      return 1;
    }
    std::this_thread::yield();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::printf("server: %s on 127.0.0.1:%u\n", options.own_server ? "in-process" : "external",
              unsigned(options.port));
  std::printf("latency (%d MOVE lines, each to 4 game connections):\n", options.samples);
  std::printf("  per delivery  median %.1f us  p90 %.1f us  p99 %.1f us\n",
              percentile(arrivals_us, 0.5), percentile(arrivals_us, 0.9),
              percentile(arrivals_us, 0.99));
  std::printf("  all four in   median %.1f us  p99 %.1f us\n", percentile(last_us, 0.5),
              percentile(last_us, 0.99));
  std::printf("throughput (%d MOVE lines, window %d):\n", options.moves, options.window);
  std::printf("  %.0f MOVE lines/s relayed, %.0f deliveries/s, %.2f s\n", options.moves / seconds,
              4.0 * options.moves / seconds, seconds);

  if (!flooders.empty()) {
    long lines = 0;
    for (const auto& f : flooders) lines += f->sent();
    std::printf("flooding: %d connections sent %ld BROADCAST lines of 1 MiB\n", options.flood,
                lines);
  }
  stop_flood = true;
  flooders.clear();
  games.clear();
  lobbies.clear();
  if (own) own->stop();
  return 0;
}
