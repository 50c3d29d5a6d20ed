// The real quatrane-relay program as a child process on a free port: its
// standard output is collected line by line, and it can be signalled.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quatrane::relay::testing {

class RelayProcess {
 public:
  // `bin_dir` holds the program; the tests' own build folder by default.
#ifdef QUATRANE_BIN_DIR
  explicit RelayProcess(std::vector<std::string> args,
                        const std::string& bin_dir = QUATRANE_BIN_DIR)
#else
  RelayProcess(std::vector<std::string> args, const std::string& bin_dir)
#endif
  {
    const std::string program = bin_dir + "/quatrane-relay";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] { read_lines(fd); });
  }
  ~RelayProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      wait_exit();
    }
    if (reader_.joinable()) reader_.join();
  }

  // The port it printed, or 0 when it did not start.
  std::uint16_t port() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return port_ != 0 || ended_; });
    return port_;
  }
  // Its exit status after `signal`; -1 when it did not end in time.
  int stop_with(int signal) {
    kill(pid_, signal);
    return wait_exit();
  }
  pid_t pid() const {
    return pid_;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  int wait_exit() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  void read_lines(int fd) {
    FILE* in = fdopen(fd, "r");
    char buffer[4096];
    while (in && std::fgets(buffer, sizeof buffer, in)) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      std::lock_guard lock(mutex_);
      if (line.starts_with("PORT ")) port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
      lines_.push_back(line);
      cv_.notify_all();
    }
    if (in) std::fclose(in);
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::uint16_t port_ = 0;
  bool ended_ = false;
};

}  // namespace quatrane::relay::testing
