// Real processes and real connections for the end-to-end tests: a child
// process with a piped standard input whose output lines are collected with
// the time they were read, a lobby played as a protocol peer over TCP, and a
// forwarder in front of the server whose connections the test can cut.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/line_splitter.h"
#include "common/transport.h"

// Child output and peer messages reach the test the same way: a reader thread owned by the object
// splits the incoming bytes into lines and appends them to a LineLog, on which the test thread
// waits by prefix or predicate. When the input ends, the reader closes the log, so waits give up
// early. The forwarder has no log; it runs two threads for a connection it forwards and keeps the
// sockets in a mutex-guarded list for cutting. Destructors first make blocked calls return, then
// join the threads.
extern char** environ;

namespace quatrane::net::testing {

using SteadyTime = std::chrono::steady_clock::time_point;

struct TimedLine {
  std::string text;
  SteadyTime at;
};

// Lines with their arrival times; waits are condition waits with a limit.
class LineLog {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    // The time is taken under the lock, so times never decrease with the index. Lines are only
    // ever appended, so an index stays valid: a test can note size() as 5, send a command and pass
    // 5 as `from` to ignore older lines.
    lines_.push_back({std::move(line), std::chrono::steady_clock::now()});
    cv_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    // Closing is final, but the lines already collected can still be read and matched.
    closed_ = true;
    cv_.notify_all();
  }

  // The index of the first line at or after `from` that satisfies `match`.
  std::optional<std::size_t> wait_for(const std::function<bool(const std::string&)>& match,
                                      std::size_t from = 0,
                                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    // The predicate runs once before any sleep, so a limit of 0 ms is a plain check of what is
    // already there. `match` is called with the mutex held and must not call back into this log,
    // which would deadlock.
    cv_.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < lines_.size(); ++i) {
        if (match(lines_[i].text)) {
          found = i;
          return true;
        }
      }
      // Reached only after the scan, so a line that arrived before the close is still found; with
      // no match, a closed log ends the wait with an empty result instead of using up the limit.
      return closed_;
    });
    return found;
  }
  std::optional<std::size_t> wait_prefix(
      const std::string& prefix, std::size_t from = 0,
      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return wait_for([&](const std::string& l) { return l.starts_with(prefix); }, from, limit);
  }
  std::size_t count_prefix(const std::string& prefix, std::size_t from = 0) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (std::size_t i = from; i < lines_.size(); ++i) n += lines_[i].text.starts_with(prefix);
    return n;
  }
  TimedLine at(std::size_t i) const {
    std::lock_guard lock(mutex_);
    // Returns a copy, since a reference would be used after the lock is gone. An index past the
    // end throws std::out_of_range.
    return lines_.at(i);
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  std::string dump(std::size_t last = 40) const {
    std::lock_guard lock(mutex_);
    std::string out;
    // The size test keeps the unsigned subtraction from wrapping: 50 lines with `last` 40 start at
    // index 10, while 12 lines start at 0.
    for (std::size_t i = lines_.size() > last ? lines_.size() - last : 0; i < lines_.size(); ++i)
      out += "  | " + lines_[i].text + "\n";
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<TimedLine> lines_;
  bool closed_ = false;
};

// A child process: argument vector (no shell), extra environment, standard
// input a pipe, standard output and error collected line by line.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env) {
    int in[2], out[2];
    // Close-on-exec keeps these pipe ends out of other spawned children. A stray copy of a write
    // end would hold back the end of file that the child or the reader waits for.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 0, 1 and 2 do not carry the close-on-exec flag, so they survive into the
    // new program. Output and error share one pipe and so end up in one log.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argv_text is complete, because growing the vector could move
    // the strings. Both arrays must end in a null pointer.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string key = entry.substr(0, entry.find('='));
      // An inherited variable that `env` also sets is left out, so the child sees one entry for
      // that key, with the value from `env`.
      if (!env.contains(key)) env_text.push_back(entry);
    }
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The program is used as a path, without a PATH search. If spawning fails, the reader below
    // still starts; no writer is left on the pipe, so it reads end of file and closes the log at
    // once.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    // The parent must then drop its copies of the child's ends: with out[1] still open here,
    // read() would never report end of file after the child exits and the join in the destructor
    // would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_fd_ = in[1];
    reader_ = std::thread([this, fd = out[0]] {
      common::LineSplitter splitter;
      char buffer[4096];
      std::vector<std::string> lines;
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        lines.clear();
        splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), lines);
        for (auto& l : lines) {
          if (!l.empty() && l.back() == '\r') l.pop_back();
          log.add(std::move(l));
        }
      }
      ::close(fd);
      log.close();
    });
  }

  ~ChildProcess() {
    // Kill and reap come before the join, since the reader ends only when the output pipe has no
    // writer left.
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      wait(std::chrono::seconds(5));
    }
    close_stdin();
    if (reader_.joinable()) reader_.join();
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void write_line(const std::string& line) {
    const std::string text = line + "\n";
    // After close_stdin() the descriptor is -1 and the line is dropped silently. The `(void)!`
    // form discards a result the compiler may insist on.
    if (stdin_fd_ >= 0) (void)!::write(stdin_fd_, text.data(), text.size());
  }
  void close_stdin() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  void signal(int sig) {
    // Once wait() has reaped the child, the system may give its pid to another process, so nothing
    // is sent any more.
    if (pid_ > 0 && !exit_status_) ::kill(pid_, sig);
  }

  // The exit status (or -signal), once it has ended within the limit.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    // A child can be reaped only once, so the first result is kept and handed out on later calls.
    if (exit_status_) return exit_status_;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        // Exit code 3 gives 3; death by SIGKILL gives -9.
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return exit_status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  LineLog log;

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::thread reader_;
  std::optional<int> exit_status_;
};

// One protocol connection played by the test (a lobby, or a game).
class ProtocolPeer {
 public:
  bool connect(std::uint16_t port) { return attach(common::connect_tcp("127.0.0.1", port)); }
  // A WebSocket to the relay ("ws://host:port/path"): one message a frame.
  bool connect_ws(const std::string& url) {
    return attach(common::connect_websocket(url), /*frames=*/true);
  }
  ~ProtocolPeer() { close(); }

  void send(const std::string& line) {
    if (transport_) transport_->send(line);
  }
  void close() {
    // The order matters: shutdown() has to end the reader's pending receive() before the join, and
    // the transport is released last.
    if (transport_) transport_->shutdown();
    if (reader_.joinable()) reader_.join();
    transport_.reset();
  }

  LineLog log;

 private:
  bool attach(common::ConnectResult result, bool frames = false) {
    if (!result.transport) return false;
    transport_ = std::shared_ptr<common::Transport>(std::move(result.transport));
    // The thread holds its own shared pointer, so the transport outlives its last receive().
    // Anything other than DATA ends the loop and closes the log.
    reader_ = std::thread([this, t = transport_, frames] {
      common::LineSplitter splitter;
      std::vector<std::string> lines;
      for (;;) {
        common::Received got = t->receive();
        if (got.kind != common::Received::Kind::DATA) break;
        lines.clear();
        // A frame is a whole message whether or not it ends its line.
        if (frames && !got.data.ends_with('\n')) got.data += '\n';
        splitter.feed(got.data, lines);
        for (auto& l : lines) log.add(std::move(l));
      }
      log.close();
    });
    return true;
  }

  std::shared_ptr<common::Transport> transport_;
  std::thread reader_;
};

// A TCP forwarder on a free loopback port in front of the server. cut()
// closes every forwarded connection on both sides (the server sees its side
// of the socket closed); while held, new connections wait unanswered.
class CuttableProxy {
 public:
  explicit CuttableProxy(std::uint16_t upstream) : upstream_(upstream) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    // The address was bound with port 0, so the system chose a free port; getsockname() reads it
    // back before the acceptor starts.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~CuttableProxy() {
    // stop_ is set first so that connections woken by release() give up instead of dialling the
    // server. cut() then unblocks the running pumps, and once the acceptor is joined pumps_ can no
    // longer grow and is walked without the lock.
    stop_ = true;
    release();
    cut();
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listen_fd_);
    for (auto& t : pumps_) t.join();
  }

  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

  void cut() {
    std::lock_guard lock(mutex_);
    // Shutdown wakes the blocked reads but leaves the descriptors open; serve() closes them itself
    // after taking them off the list, so no reused descriptor number is hit here.
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  void hold() {
    std::lock_guard lock(mutex_);
    // Connections already being forwarded carry on. To keep a client off, hold before cutting, or
    // it could reconnect in between.
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    cv_.notify_all();
  }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 50 ms timeout lets the loop notice stop_ when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      // Listed before its thread starts, so cut() also reaches a client that is still being held.
      open_.push_back(client);
      pumps_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return !held_; });
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(upstream_);
    if (stop_ || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::shutdown(client, SHUT_RDWR);
      ::close(server);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      open_.push_back(server);
    }
    // One thread per direction. Whichever pump ends first shuts down both sockets, which ends the
    // other, so the join returns.
    std::thread back([client, server] { pump(server, client); });
    pump(client, server);
    back.join();
    std::lock_guard lock(mutex_);
    std::erase(open_, client);
    std::erase(open_, server);
    ::close(client);
    ::close(server);
  }

  static void pump(int from, int to) {
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(from, buffer, sizeof buffer);
      // End of file in one direction ends both; a half-closed connection is not kept up. A short
      // write counts as a failure too.
      if (n <= 0) break;
      if (::write(to, buffer, static_cast<std::size_t>(n)) != n) break;
    }
    ::shutdown(to, SHUT_RDWR);
    ::shutdown(from, SHUT_RDWR);
  }

  std::uint16_t upstream_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the acceptor and the serving threads read it without the mutex.
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool held_ = false;
  std::vector<int> open_;
  // Threads of finished connections stay here until the destructor joins them.
  std::list<std::thread> pumps_;
};

}  // namespace quatrane::net::testing
