/*
 * Checks the layout of a log line, its delivery from several threads, and the platform helpers for
 * time, environment and paths. Lines reach either an installed callback or standard output. That
 * choice is shared by the whole process, as are the time zone and the environment variables, so a
 * test that sets one of them clears it again at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/platform.h"

namespace quatrane::common {
namespace {

std::tm clock_at(int h, int m, int s) {
  std::tm t{};
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

// A line is a source padded to 8, a message padded to 50 and an 8-character clock, 66 in total.
// "Game started." has 13 characters and gets 37 spaces. Longer parts are not cut, so they push the
// clock to the right.
TEST(LogLine, PadsSourceAndMessageAndKeepsLongOnesWhole) {
  struct Case {
    std::string_view source;
    std::string message;
    std::string expected;
  };
  const std::string fifty(50, 'm');
  const Case cases[] = {
      {LOBBY, "Game started.", "LOBBY   Game started." + std::string(37, ' ') + "14:05:09"},
      {SERVER, "", "SERVER  " + std::string(50, ' ') + "14:05:09"},
      {"EIGHTCHR", fifty, "EIGHTCHR" + fifty + "14:05:09"},
      {"LONGSOURCE", fifty + "xyz", "LONGSOURCE" + fifty + "xyz" + "14:05:09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_log_line(c.source, c.message, clock_at(14, 5, 9)), c.expected);
  }
  EXPECT_EQ(format_log_line(CLIENT, "x", clock_at(0, 0, 0)).substr(58), "00:00:00");
  EXPECT_EQ(format_log_line(CLIENT, "x", clock_at(23, 59, 59)).substr(58), "23:59:59");
}

TEST(LogLine, CallbackGetsEveryLineFromEveryThread) {
  std::mutex mutex;
  std::vector<std::string> lines;
  // The callback is entered from eight threads and captures locals by reference. It therefore
  // takes the lock, and it is removed below after the joins and before those locals go away.
  set_callback([&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });

  constexpr int THREADS = 8, PER_THREAD = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < PER_THREAD; ++i) {
        log(SERVER, "thread " + std::to_string(t) + " line " + std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  set_callback({});

  ASSERT_EQ(lines.size(), std::size_t{THREADS * PER_THREAD});
  const std::regex shape(R"(SERVER  thread \d line \d+ +\d\d:\d\d:\d\d)");
  std::set<std::string> distinct;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    EXPECT_EQ(line.size(), 66u);
    // The first 58 characters leave out the clock, so a duplicate logged in a later second still
    // shows up as one.
    distinct.insert(line.substr(0, 58));
  }
  EXPECT_EQ(distinct.size(), lines.size());

  // Without a callback the line goes to standard output again.
  ::testing::internal::CaptureStdout();
  log(LOBBY, "after");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(LOBBY   after {45}\d\d:\d\d:\d\d\n)"))) << out;
}

TEST(Platform, LocalTimeFollowsTheTimeZone) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // One day, one hour, two minutes and three seconds after the epoch: 2 January 1970, 01:02:03.
  // tm_year counts from 1900.
  const std::tm t = local_time(86400 + 3600 + 2 * 60 + 3);
  EXPECT_EQ(t.tm_year, 70);
  EXPECT_EQ(t.tm_mday, 2);
  EXPECT_EQ(t.tm_hour, 1);
  EXPECT_EQ(t.tm_min, 2);
  EXPECT_EQ(t.tm_sec, 3);
  ::setenv("TZ", "UTC-3", 1);  // POSIX sign: three hours east of UTC
  ::tzset();
  EXPECT_EQ(local_time(0).tm_hour, 3);
  ::unsetenv("TZ");
  ::tzset();
}

TEST(Platform, EnvironmentAndOwnFolder) {
  ::setenv("QUATRANE_TEST_VALUE", "Zo\xc3\xab", 1);
  EXPECT_EQ(get_env("QUATRANE_TEST_VALUE"), "Zo\xc3\xab");
  ::setenv("QUATRANE_TEST_VALUE", "", 1);
  EXPECT_EQ(get_env("QUATRANE_TEST_VALUE"), "");
  ::unsetenv("QUATRANE_TEST_VALUE");
  // A variable that is set but empty and one that is not set give different answers.
  EXPECT_EQ(get_env("QUATRANE_TEST_VALUE"), std::nullopt);

  const auto dir = program_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(comparable_path(*dir), comparable_path(QUATRANE_BIN_DIR));

  const auto cwd = std::filesystem::current_path();
  // The path is made absolute, ".." is folded and the trailing slash dropped.
  EXPECT_EQ(comparable_path("a/b/../c/"), cwd / "a" / "c");
  EXPECT_EQ(comparable_path(cwd / "x" / "."), cwd / "x");
  EXPECT_EQ(path_to_utf8(path_from_utf8("Zo\xc3\xab")), "Zo\xc3\xab");
}

}  // namespace
}  // namespace quatrane::common
