// quatrane-relay-loadgen: measures a quatrane-relay on loopback.
//
//   quatrane-relay-loadgen [--relay-threads N] [--idle N] [--sessions N]
//                          [--chains N] [--seconds S] [--samples N] [--client-threads N]
//
// It starts the quatrane-relay beside it on a free port (limits opened wide
// for the load) and reports:
//   idle    memory of the relay per open connection: --idle hosts that sent
//           HOST and then nothing (resident set of the relay process, before
//           and after);
//   relay   MOVE lines relayed a second with --sessions sessions of four
//           players and four games each; every game that receives a MOVE
//           addressed to it answers with the next, --chains of them per session;
//   latency the time from sending one MOVE to its arrival at each of the
//           three other games, one MOVE at a time, with the sessions open.
// Benchmarks only: no figure here is a pass or fail.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "relay/tests/relay_process.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Defaults for a run without arguments. Each session costs eight sockets on this side, four
// lobbies and four games, so 1000 sessions hold 8000 connections.
struct Options {
  int relay_threads = 1;
  int idle = 10000;
  int sessions = 1000;
  int chains = 4;
  double seconds = 5;
  int samples = 2000;
  int client_threads = 4;
};

// The stamp travels inside the MOVE line and is compared on arrival in this same process, so the
// steady clock's arbitrary starting point does not matter.
std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// One WebSocket client; every received frame goes to `on_frame` on its strand.
class Client : public std::enable_shared_from_this<Client> {
 public:
  // Several threads run the io_context. The strand makes this client's handlers run one at a time,
  // so the queue and the buffer need no lock.
  Client(asio::io_context& io, std::function<void(Client&, std::string_view)> on_frame)
      : ws_(asio::make_strand(io)), on_frame_(std::move(on_frame)) {}

  // Connects and upgrades, blocking the caller until done.
  bool open(std::uint16_t port, const std::string& target) {
    std::promise<bool> done;
    auto result = done.get_future();
    // The handlers may hold a plain this and a reference to the local promise because the caller
    // stays blocked in result.get() until one of them sets it. It must not be called from the only
    // thread that runs io, which would then wait for itself.
    beast::get_lowest_layer(ws_).async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
        [this, &done, target](beast::error_code ec) {
          if (ec) return done.set_value(false);
          // Without this, small frames could be held back to be merged with later ones, and that
          // delay would show in the latency figures.
          beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
          ws_.async_handshake("127.0.0.1", target, [this, &done](beast::error_code ec) {
            done.set_value(!ec);
            if (!ec) read();
          });
        });
    return result.get();
  }
  void send(std::string text) {
    // The queue is touched only on the strand, so send may be called from main or from inside a
    // frame handler. The posted handler holds a reference that keeps the client alive.
    asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      self->queue_.push_back(std::move(text));
      // A size of one means no write was under way. Otherwise the running write's handler picks
      // this message up, since a WebSocket stream allows one async_write at a time.
      if (self->queue_.size() == 1) self->write();
    });
  }
  void close() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      beast::get_lowest_layer(self->ws_).socket().close(ec);
    });
  }
  int index = 0;  // its game's place in the session

 private:
  void read() {
    // The pending read owns a reference to the client, so a connected client lives until its read
    // fails, even when the caller has dropped its pointer.
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const auto data = self->buffer_.cdata();
      // The flat buffer keeps a frame in one contiguous piece, so a single view covers it. The
      // view is good only during the callback, as the bytes are consumed right after.
      self->on_frame_(*self, std::string_view(static_cast<const char*>(data.data()), data.size()));
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }
  void write() {
    ws_.text(true);
    // The buffer points into the front string, which therefore stays queued until the write has
    // completed.
    ws_.async_write(asio::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      // After a failed write the front message stays queued, so the size never
                      // comes back to one and no further write is started.
                      if (ec) return;
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) self->write();
                    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::function<void(Client&, std::string_view)> on_frame_;
};

// Scans the status file word by word until the VmRSS: key, whose next word is the size in KiB.
// Gives -1 when the file cannot be read or has no such line.
long resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "VmRSS:" && status >> value) return value;
  }
  return -1;
}

// CPU seconds the process has used (user and system).
double cpu_seconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The second field is the program name in parentheses and may itself hold spaces or parentheses,
  // so counting starts after the last one. Skipping two characters lands on field 3.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks a second, 200 and 50
    // give 2.5 seconds.
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

bool parse(int argc, char** argv, Options& o) {
  // Arguments are read in name and value pairs. Text that is no number reads as 0 and is refused
  // with the zero and negative values; whole-number options drop a fraction, so 2.9 becomes 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const double v = std::atof(argv[i + 1]);
    if (v <= 0) return false;
    if (arg == "--relay-threads")
      o.relay_threads = int(v);
    else if (arg == "--idle")
      o.idle = int(v);
    else if (arg == "--sessions")
      o.sessions = int(v);
    else if (arg == "--chains")
      o.chains = int(v);
    else if (arg == "--seconds")
      o.seconds = v;
    else if (arg == "--samples")
      o.samples = int(v);
    else if (arg == "--client-threads")
      o.client_threads = int(v);
    else
      return false;
  }
  // A trailing name without a value is not visited by the loop, but it makes argc even and fails
  // here. "--idle 5" gives argc 3, which passes.
  return argc % 2 == 1;
}

// Takes its own copy because it sorts. The rank is rounded down: with 6000 samples and p 0.99,
// 0.99 * 5999 is 5939.01, so element 5939 is returned.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * double(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fputs(
        "usage: quatrane-relay-loadgen [--relay-threads N] [--idle N] [--sessions N] "
        "[--chains N] [--seconds S] [--samples N] [--client-threads N]\n",
        stderr);
    return 2;
  }
  // A write to a connection the other end has closed should come back as an error and not end the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  // Both ends hold every connection: raise the file limit (the relay inherits it).
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // The idle connections are closed before the sessions open, so the larger phase counts, not the
  // sum. The defaults give max(10000, 8000) + 200 = 10200.
  const rlim_t needed = rlim_t(std::max(o.idle, o.sessions * 8)) + 200;
  if (files.rlim_cur < needed) {
    std::fprintf(stderr, "quatrane-relay-loadgen: the file limit %lu is below %lu\n",
                 (unsigned long)files.rlim_cur, (unsigned long)needed);
    return 1;
  }

  // The highest rate and burst the relay's options accept, so its message limit does not shape the
  // results. The ten-minute opening timeout matters too: idle connections stay silent until the
  // last one is open.
  const std::string big = std::to_string(1000000000);
  quatrane::relay::testing::RelayProcess relay(
      {"--port", "0", "--threads", std::to_string(o.relay_threads), "--message-rate", big,
       "--message-burst", big, "--opening-timeout-ms", "600000", "--max-connections", "1000000",
       "--max-connections-per-address", "1000000"},
      std::filesystem::path(argv[0]).parent_path().string());
  const std::uint16_t port = relay.port();
  if (!port) {
    std::fputs("quatrane-relay-loadgen: the relay did not start\n", stderr);
    return 1;
  }
  asio::io_context io;
  // Keeps io.run() from returning while nothing is pending, as is the case before the first
  // connection.
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < o.client_threads; ++i) threads.emplace_back([&] { io.run(); });

  char id[16];
  // Eight upper-case hexadecimal digits: 0x20000000 + 255 gives "200000FF". The two phases start
  // from different bases to keep their ids apart. The shared buffer is fine because only the main
  // thread calls this.
  const auto session_id = [&](int n) {
    std::snprintf(id, sizeof id, "%08X", n);
    return std::string(id);
  };
  std::printf("relay: 127.0.0.1:%u, %d thread(s), pid %d\n", unsigned(port), o.relay_threads,
              relay.pid());

  // ---- idle memory ----
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = resident_kib(relay.pid());
    std::atomic<int> welcomed{0};
    std::vector<std::shared_ptr<Client>> idle;
    for (int i = 0; i < o.idle; ++i) {
      // Counts frames of any kind; the wait below ends when the total reaches the number of hosts.
      auto c = std::make_shared<Client>(io, [&](Client&, std::string_view) { ++welcomed; });
      if (!c->open(port, "/game/" + session_id(0x10000000 + i))) {
        std::fprintf(stderr, "quatrane-relay-loadgen: idle connection %d failed\n", i);
        return 1;
      }
      idle.push_back(std::move(c));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Taken before any HOST is sent, so this figure holds the cost of bare connections alone.
    const long open = resident_kib(relay.pid());
    // Then each of them hosts a session of its own.
    for (int i = 0; i < o.idle; ++i) idle[i]->send("HOST|P" + std::to_string(i) + "||PRIVATE\n");
    while (welcomed < o.idle) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after = resident_kib(relay.pid());
    std::printf(
        "idle: %d open WebSocket connections: relay RSS %ld -> %ld KiB, %.2f KiB per "
        "connection\n",
        o.idle, before, open, double(open - before) / o.idle);
    // Measured from the same baseline as the line above, so it includes the connection itself.
    // Growth from 20000 to 120000 KiB over 10000 hosts would print 10.00.
    std::printf(
        "idle: the same, each host of a session: relay RSS %ld KiB, %.2f KiB per "
        "connection with its session\n",
        after, double(after - before) / o.idle);
    // Closing is posted with a reference to the client, so clearing the vector at once does not
    // destroy a client whose close has yet to run.
    for (auto& c : idle) c->close();
    idle.clear();
  }

  // ---- sessions for throughput and latency ----
  std::atomic<long> deliveries{0};
  // Switches the game handler between recording arrivals and answering moves.
  std::atomic<bool> measuring_latency{false};
  // Guards the samples, which frames on different client threads may add at the same moment.
  std::mutex sample_mutex;
  std::vector<double> samples_us;
  std::atomic<int> arrivals{0};
  std::vector<std::vector<std::shared_ptr<Client>>> games(o.sessions);
  std::vector<std::vector<std::shared_ptr<Client>>> lobbies(o.sessions);
  std::atomic<int> ready{0};
  const auto on_game_frame = [&](Client& self, std::string_view frame) {
    // Whatever a game receives other than a MOVE counts towards ready, which the setup waits on
    // for four per session.
    if (!frame.starts_with("MOVE|")) {
      ++ready;
      return;
    }
    // Only the total matters and no other data is published through it, so relaxed order is
    // enough.
    deliveries.fetch_add(1, std::memory_order_relaxed);
    // "MOVE|D2B|{next sender}:{sent at, us}"
    const auto colon = frame.rfind(':');
    // The sender is the single digit before the last colon: "MOVE|D2B|2:1500" names game 2 and was
    // sent at 1500. Indexes must therefore stay below 10.
    const int next = frame[colon - 1] - '0';
    const std::int64_t sent = std::atoll(std::string(frame.substr(colon + 1)).c_str());
    if (measuring_latency) {
      std::lock_guard lock(sample_mutex);
      // The sample is stored before arrivals goes up, so when main sees the count the sample is
      // already there.
      samples_us.push_back(double(now_us() - sent));
      ++arrivals;
      return;
    }
    // Of the three games that receive a MOVE only the named one answers, so each chain keeps one
    // MOVE in flight. Game 3 names game 0 next.
    if (next == self.index) {
      self.send("MOVE|D2B|" + std::to_string((next + 1) % 4) + ":" + std::to_string(now_us()));
    }
  };
  for (int s = 0; s < o.sessions; ++s) {
    const std::string path = "/game/" + session_id(0x20000000 + s);
    char password[16];
    // Unique per session, as the width is a minimum: session 42 gets "000042". The host registers
    // it and the other three join with it.
    std::snprintf(password, sizeof password, "%06d", s);
    std::atomic<int> welcomes{0};
    const auto on_lobby = [&](Client&, std::string_view frame) {
      if (frame.starts_with("WELCOME|")) ++welcomes;
    };
    const std::vector<std::string> names = {"H", "P1", "P2", "P3"};
    // The host goes first, and the loop moves on only after its WELCOME, so the session exists
    // before the first join by password.
    for (int p = 0; p < 4; ++p) {
      auto c = std::make_shared<Client>(io, on_lobby);
      if (!c->open(port, p == 0 ? path : std::string("/join?password=") + password)) return 1;
      c->send(p == 0 ? "HOST|H|" + std::string(password) + "|PRIVATE\n"
                     : "JOIN|" + names[p] + "|0000000" + std::to_string(p) + "\n");
      lobbies[s].push_back(c);
      while (welcomes <= p) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    lobbies[s][0]->send("BOARD_ASSIGNMENTS|W|H|B|P1|R|P2|G|P3\n");
    for (int p = 0; p < 4; ++p) {
      auto c = std::make_shared<Client>(io, on_game_frame);
      // Set before open, because frames may reach the handler on another thread as soon as the
      // connection is up.
      c->index = p;
      if (!c->open(port, path)) return 1;
      c->send("GAME_CONNECT|" + names[p] + "\n");
      games[s].push_back(c);
    }
  }
  while (ready < o.sessions * 4) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Latency first, on a quiet relay with every session open.
  measuring_latency = true;
  for (int i = 0; i < o.samples; ++i) {
    const int before = arrivals;
    // Sender 9 matches no game, so this MOVE starts no chain. Game 1 sends, the other three record
    // it, and the next sample waits for all three arrivals.
    games[i % o.sessions][1]->send("MOVE|D2B|9:" + std::to_string(now_us()));
    while (arrivals < before + 3) std::this_thread::yield();
  }
  // Must be off before the chains start, or the games would record the moves and not answer them.
  measuring_latency = false;

  // Throughput: chains of MOVEs in every session.
  const long base = deliveries;
  const double cpu_before = cpu_seconds(relay.pid());
  const auto start = Clock::now();
  for (int s = 0; s < o.sessions; ++s) {
    // Chain k starts at game k % 4 and names the following one, so four chains give each game one
    // opening move and a fifth starts at game 0 again.
    for (int k = 0; k < o.chains; ++k) {
      games[s][k % 4]->send("MOVE|D2B|" + std::to_string((k + 1) % 4) + ":" +
                            std::to_string(now_us()));
    }
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  const long relayed = deliveries - base;
  // Measured and not taken from the option, since the sleep can overrun and sending the opening
  // moves takes time as well.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const long rss = resident_kib(relay.pid());
  const double relay_cpu = cpu_seconds(relay.pid()) - cpu_before;

  std::printf(
      "latency: %d MOVE lines one at a time, each to 3 games (%zu arrivals): median %.1f "
      "us, p90 %.1f us, p99 %.1f us\n",
      o.samples, samples_us.size(), percentile(samples_us, 0.5), percentile(samples_us, 0.9),
      percentile(samples_us, 0.99));
  // Each line in is delivered to three games, so 300000 deliveries a second stand for 100000 lines
  // in.
  std::printf(
      "relay: %d sessions x 4 games, %d chains each: %.0f MOVE deliveries/s (%.0f MOVE "
      "lines in/s), %.0f deliveries/s per relay thread; relay RSS %ld KiB\n",
      o.sessions, o.chains, relayed / elapsed, relayed / elapsed / 3,
      relayed / elapsed / o.relay_threads, rss);
  // Can exceed 100% with several relay threads: 7.5 CPU seconds in 5 s is 150%. The tiny floor
  // avoids dividing by zero when no tick was counted.
  std::printf(
      "relay cpu: %.2f s in %.2f s (%.0f%% of one core): %.0f deliveries per relay "
      "CPU second\n",
      relay_cpu, elapsed, 100 * relay_cpu / elapsed, relayed / std::max(relay_cpu, 1e-9));
  std::fflush(stdout);
  relay.stop_with(SIGTERM);
  work.reset();
  // The chains are still running, so dropping the work guard would not be enough; stop makes run()
  // return with operations pending, and the threads can be joined.
  io.stop();
  for (auto& t : threads) t.join();
  return 0;
}
