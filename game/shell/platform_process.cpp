#include "game/shell/platform_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/platform.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
extern char** environ;
#endif

namespace quatrane::shell {

#ifdef _WIN32

std::string find_program(const std::string& name) {
  char buffer[MAX_PATH];
  DWORD n = SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, buffer, nullptr);
  return (n > 0 && n < MAX_PATH) ? std::string(buffer, n) : std::string();
}

ProcessResult run_process_capture(const std::vector<std::string>&) {
  // The Windows build uses the common item dialog instead of a chooser program.
  return {std::nullopt, "child programs are not used for dialogs on this platform"};
}

common::Status open_folder_in_browser(const std::string& folder) {
  int len = MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0);
  std::wstring wide(len > 0 ? len : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, wide.data(), len);
  auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc > 32) return common::Status::success();
  return common::Status::failure("ShellExecute failed with code " + std::to_string(rc));
}

bool has_standard_input() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

#else

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts the child with stdin on /dev/null and stdout on out_fd (or left as is
// when out_fd < 0). Answers the pid or an error text.
std::pair<pid_t, std::string> spawn(const std::vector<std::string>& argv, int out_fd,
                                    int close_fd) {
  if (argv.empty() || argv[0].empty()) return {-1, "no program given"};
  const std::string program = find_program(argv[0]);
  if (program.empty()) return {-1, "program not found: " + argv[0]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);

  auto args = c_argv(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {-1, "cannot start " + argv[0] + ": " + std::strerror(rc)};
  return {pid, {}};
}

#ifdef __linux__
// Like spawn, but the child is tied to the thread that starts it: the kernel
// sends it SIGTERM when that thread ends, which it does at the latest when
// the game exits, however it exits (window closed, exit, crash). So a file
// chooser never stays on screen after the game. fork is used because
// posix_spawn cannot ask for the parent-death signal; between fork and exec
// the child only makes async-signal-safe calls.
std::pair<pid_t, std::string> spawn_tied(const std::vector<std::string>& argv, int out_fd) {
  if (argv.empty() || argv[0].empty()) return {-1, "no program given"};
  const std::string program = find_program(argv[0]);
  if (program.empty()) return {-1, "program not found: " + argv[0]};
  auto args = c_argv(argv);
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // exec failures come back through this pipe; a successful exec closes it.
  int err_pipe[2];
  if (null_fd < 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    const std::string error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    if (null_fd >= 0) ::close(null_fd);
    return {-1, error};
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the game ended before the prctl
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::execve(program.c_str(), args.data(), environ);
    const int code = errno;
    ssize_t ignored = ::write(err_pipe[1], &code, sizeof code);
    (void)ignored;
    ::_exit(127);
  }
  const int fork_errno = errno;
  ::close(null_fd);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ::close(err_pipe[0]);
    return {-1, std::string("cannot start ") + argv[0] + ": " + std::strerror(fork_errno)};
  }
  int exec_errno = 0;
  ssize_t n;
  do {
    n = ::read(err_pipe[0], &exec_errno, sizeof exec_errno);
  } while (n < 0 && errno == EINTR);
  ::close(err_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof exec_errno)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {-1, "cannot start " + argv[0] + ": " + std::strerror(exec_errno)};
  }
  return {pid, {}};
}
#endif

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
  const auto path = common::get_env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry means the current folder.
    std::string candidate = end > start ? path.substr(start, end - start) : std::string(1, '.');
    candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

ProcessResult run_process_capture(const std::vector<std::string>& argv) {
  int fds[2];
  // Close-on-exec so that children started by other threads do not inherit
  // the pipe and keep it open.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return {std::nullopt, std::string("pipe: ") + std::strerror(errno)};
#ifdef __linux__
  auto [pid, error] = spawn_tied(argv, fds[1]);
#else
  auto [pid, error] = spawn(argv, fds[1], fds[0]);
#endif
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {std::nullopt, error};
  }
  ProcessOutput out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      out.stdout_text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  out.exit_code = wait_for(pid);
  return {out, {}};
}

common::Status open_folder_in_browser(const std::string& folder) {
  auto [pid, error] = spawn({"xdg-open", folder}, -1, -1);
  if (pid < 0) return common::Status::failure(error);
  // Reap the opener in the background; the browser it starts lives on its own.
  std::thread([pid = pid] { wait_for(pid); }).detach();
  return common::Status::success();
}

bool has_standard_input() {
  return ::fcntl(STDIN_FILENO, F_GETFD) != -1;
}

#endif

}  // namespace quatrane::shell
