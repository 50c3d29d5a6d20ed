/*
 * Checks where the data folder is placed, how files are copied from older installations, how the
 * old replays folder is merged, and which leftover temporary files are removed at start. The tests
 * build small folder trees in a temporary folder, run the real functions on them, and read back
 * names, texts and file times. The Migration fixture supplies the data paths and a ready-made old
 * installation. Files are backdated so that a preserved time, or a stale file, can be told from a
 * fresh one.
 */
#include "common/data_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "common/file_io.h"
#include "common/platform.h"
#include "common/tests/temp_folder.h"

namespace quatrane::common {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// 400 days back, far enough to count as stale in the temporary-file test. It is worked out once,
// so that a copied file's time can be compared for equality.
const fs::file_time_type OLD_TIME = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);

// The time is set after writing, since writing would bring it back to now.
void write_old(const fs::path& file, const std::string& text) {
  write_text(file, text);
  fs::last_write_time(file, OLD_TIME);
}

// The names of the entries of a folder, sorted; empty when it does not exist.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form a missing folder gives an end iterator instead of an exception, so
  // the loop body does not run.
  for (const auto& e : fs::directory_iterator(dir, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

// APPDATA wins over XDG_DATA_HOME, which wins over HOME. An empty value counts as unset and a
// relative XDG_DATA_HOME is passed over, so the last two cases both end under HOME.
TEST(DataPaths, FollowTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    fs::path expected;
  };
  const Case cases[] = {
      {{{"APPDATA", "/roam"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/h"}}, "/roam/Quatrane"},
      {{{"APPDATA", ""}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/h"}}, "/xdg/Quatrane"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/Quatrane"},
      {{{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/h"}}, "/h/.local/share/Quatrane"},
  };
  for (const Case& c : cases) {
    const EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(data_paths_from_env(env).app_dir, c.expected);
  }
  const DataPaths p = data_paths_in("/d/Quatrane");
  EXPECT_EQ(p.saved_games_dir, "/d/Quatrane/saved_games");
  EXPECT_EQ(p.recordings_dir, "/d/Quatrane/recordings");
  EXPECT_EQ(p.logs_dir, "/d/Quatrane/logs");
  EXPECT_EQ(p.old_replays_dir, "/d/Quatrane/replays");
  EXPECT_EQ(p.settings_file, "/d/Quatrane/settings.json");
  EXPECT_EQ(p.session_file, "/d/Quatrane/session.json");
  EXPECT_EQ(p.migrated_marker, "/d/Quatrane/.migrated");
  EXPECT_EQ(p.replay_resume_file, "/d/Quatrane/replay_resume.json");
}

TEST(CopyIfMissing, CopiesOnlyAFileOntoNothing) {
  TempFolder dir;
  const fs::path src = dir.path() / "src";
  write_old(src / "game.json", "new");
  fs::create_directories(src / "folder");
  // Also brings the dst folder into being, which the successful copy further down needs.
  write_text(dir.path() / "dst" / "taken.json", "mine");

  // The return value counts copied files: a missing source, a folder and a target name already
  // taken each give 0.
  EXPECT_EQ(copy_if_missing(src / "missing.json", dir.path() / "dst" / "missing.json"), 0);
  EXPECT_EQ(copy_if_missing(src / "folder", dir.path() / "dst" / "folder"), 0);
  EXPECT_EQ(copy_if_missing(src / "game.json", dir.path() / "dst" / "taken.json"), 0);
  EXPECT_EQ(read_text(dir.path() / "dst" / "taken.json"), "mine");

  EXPECT_EQ(copy_if_missing(src / "game.json", dir.path() / "dst" / "game.json"), 1);
  EXPECT_EQ(read_text(dir.path() / "dst" / "game.json"), "new");
  // The copy carries the source's time, not the time of copying.
  EXPECT_EQ(fs::last_write_time(dir.path() / "dst" / "game.json"), OLD_TIME);
  EXPECT_EQ(read_text(src / "game.json"), "new") << "copied, not moved";
  EXPECT_EQ(names_in(dir.path() / "dst"), (Names{"game.json", "taken.json"}));

  // A target folder that does not exist is an error, and leaves nothing behind.
  std::error_code ec;
  EXPECT_EQ(copy_if_missing(src / "game.json", dir.path() / "nowhere" / "game.json", ec), 0);
  EXPECT_TRUE(ec);
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

// Of the three files under old, a.json is copied, b.json is already taken and c.json lies in a
// subfolder, so the first run counts 1. The second finds both names present and counts 0.
TEST(CopyFolderFiles, CountsFilesAndSkipsFolders) {
  TempFolder dir;
  write_old(dir.path() / "old" / "a.json", "a");
  write_old(dir.path() / "old" / "b.json", "b");
  write_old(dir.path() / "old" / "sub" / "c.json", "c");
  write_text(dir.path() / "new" / "b.json", "kept");

  EXPECT_EQ(copy_folder_files(dir.path() / "absent", dir.path() / "new"), 0);
  EXPECT_EQ(copy_folder_files(dir.path() / "old", dir.path() / "new"), 1);
  EXPECT_EQ(names_in(dir.path() / "new"), (Names{"a.json", "b.json"}));
  EXPECT_EQ(read_text(dir.path() / "new" / "b.json"), "kept");
  EXPECT_EQ(copy_folder_files(dir.path() / "old", dir.path() / "new"), 0);
}

// Places the data folder two levels down in a temporary folder, so it is absent until a test
// creates it. tmp must stay declared before paths, because members are initialised in that order
// and paths is built from tmp.
class Migration : public ::testing::Test {
 protected:
  Migration() : paths(data_paths_in(tmp.path() / "roaming" / "Quatrane")) {}

  // An old installation with a file in each place the migration looks at.
  fs::path old_install(const std::string& name) {
    // Most texts start with the installation's name, so a test can tell which location a copy came
    // from. Five files are eligible: game1, rec1, the log, settings and session. The nested and
    // unrelated ones are there to be left out.
    const fs::path root = tmp.path() / name;
    write_old(root / "saved_games" / "game1.json", name + " game1");
    write_old(root / "saved_games" / "nested" / "deep.json", "not copied");
    write_old(root / "recordings" / "rec1.json", name + " rec1");
    write_old(root / "logs" / "game_output.log", name + " log");
    write_old(root / "settings.json", name + " settings");
    write_old(root / "session.json", name + " session");
    write_old(root / "unrelated.txt", "not copied");
    return root;
  }

  TempFolder tmp;
  DataPaths paths;
};

// Earlier candidates win: second's game1, rec1, log and session find their names taken by first's
// copies, and both settings files lose to the current one.
TEST_F(Migration, CopiesOnceFromEveryOldLocationAndNeverOverwrites) {
  const fs::path first = old_install("first");
  const fs::path second = old_install("second");
  write_old(second / "saved_games" / "game2.json", "second game2");
  // A true result from ensure_dirs means failure.
  ASSERT_FALSE(ensure_dirs(paths));
  write_text(paths.settings_file, "current settings");

  // The data folder itself may be among the candidates; it is skipped.
  const int copied = migrate_old_files(paths, {paths.app_dir, first, tmp.path() / "gone", second});

  // first: game1, rec1, log, session (settings exists); second: game2 only.
  EXPECT_EQ(copied, 5);
  EXPECT_EQ(read_text(paths.migrated_marker), "Copied 5 files from older versions.\n");
  EXPECT_EQ(names_in(paths.saved_games_dir), (Names{"game1.json", "game2.json"}));
  EXPECT_EQ(read_text(paths.saved_games_dir / "game1.json"), "first game1");
  EXPECT_EQ(read_text(paths.recordings_dir / "rec1.json"), "first rec1");
  EXPECT_EQ(read_text(paths.logs_dir / "game_output.log"), "first log");
  EXPECT_EQ(read_text(paths.session_file), "first session");
  EXPECT_EQ(read_text(paths.settings_file), "current settings");
  EXPECT_EQ(fs::last_write_time(paths.recordings_dir / "rec1.json"), OLD_TIME);
  EXPECT_TRUE(fs::exists(first / "saved_games" / "game1.json")) << "old files stay";

  // A second start copies nothing, even files that appeared since.
  write_old(first / "saved_games" / "later.json", "later");
  EXPECT_EQ(migrate_old_files(paths, {first, second}), 0);
  EXPECT_FALSE(fs::exists(paths.saved_games_dir / "later.json"));
  EXPECT_EQ(read_text(paths.migrated_marker), "Copied 5 files from older versions.\n");
}

TEST_F(Migration, WritesTheMarkerWhenNothingIsFound) {
  ASSERT_FALSE(ensure_dirs(paths));
  // An empty run still has to leave a marker behind, with a count of 0.
  EXPECT_EQ(migrate_old_files(paths, {}), 0);
  EXPECT_EQ(read_text(paths.migrated_marker), "Copied 0 files from older versions.\n");
}

// Saved games are copied before recordings, so game1 is in place when the failure comes. fine then
// adds its log and settings, which makes 3. Its settings would have lost to broken's if those had
// been copied.
TEST_F(Migration, AnErrorSkipsTheRestOfThatLocationOnly) {
  const fs::path broken = old_install("broken");
  const fs::path fine = tmp.path() / "fine";
  write_old(fine / "settings.json", "fine settings");
  write_old(fine / "logs" / "old.log", "fine log");
  ASSERT_FALSE(ensure_dirs(paths));
  // The recordings folder cannot take files: copying into it fails.
  fs::remove(paths.recordings_dir);
  // A plain file in the folder's place blocks the copies even when the tests run as root, which
  // changed permissions would not.
  write_text(paths.recordings_dir, "in the way");

  const int copied = migrate_old_files(paths, {broken, fine});

  // broken: game1 was copied before the failure; its logs and settings are skipped.
  EXPECT_EQ(copied, 3);
  EXPECT_EQ(names_in(paths.saved_games_dir), (Names{"game1.json"}));
  EXPECT_EQ(read_text(paths.settings_file), "fine settings");
  EXPECT_EQ(names_in(paths.logs_dir), (Names{"old.log"}));
  EXPECT_FALSE(fs::exists(paths.session_file));
  EXPECT_EQ(read_text(paths.migrated_marker), "Copied 3 files from older versions.\n");
}

// Merging moves files, where the migration copies them. A namesake stays in the old folder, which
// is removed once it is empty; the steps below clear one obstacle at a time.
TEST_F(Migration, ReplaysMergeKeepsNamesakesBehind) {
  ASSERT_FALSE(ensure_dirs(paths));
  write_text(paths.old_replays_dir / "a.json", "replay a");
  write_text(paths.old_replays_dir / "same.json", "old same");
  write_text(paths.recordings_dir / "same.json", "new same");

  merge_old_replays_folder(paths);

  EXPECT_EQ(names_in(paths.recordings_dir), (Names{"a.json", "same.json"}));
  EXPECT_EQ(read_text(paths.recordings_dir / "a.json"), "replay a");
  EXPECT_EQ(read_text(paths.recordings_dir / "same.json"), "new same");
  EXPECT_EQ(names_in(paths.old_replays_dir), (Names{"same.json"})) << "replays is kept";

  // With the newer namesake gone, the next merge can move the old same.json; the subfolder now
  // keeps the old folder in place.
  fs::remove(paths.recordings_dir / "same.json");
  fs::create_directories(paths.old_replays_dir / "sub");
  merge_old_replays_folder(paths);
  EXPECT_EQ(names_in(paths.old_replays_dir), (Names{"sub"})) << "folders are not moved";

  fs::remove(paths.old_replays_dir / "sub");
  merge_old_replays_folder(paths);
  EXPECT_FALSE(fs::exists(paths.old_replays_dir)) << "an empty replays folder goes";
  merge_old_replays_folder(paths);  // nothing left to do
}

TEST_F(Migration, SetupCreatesFoldersMergesAndMigratesOnce) {
  const fs::path old = old_install("old");
  write_text(paths.old_replays_dir / "r.json", "replay");

  const SetupResult first = setup(paths, {old});
  EXPECT_FALSE(first.dirs_error);
  // Counts the old installation's five files; the merged r.json is not included.
  EXPECT_EQ(first.copied, 5);
  for (const fs::path& dir : {paths.saved_games_dir, paths.recordings_dir, paths.logs_dir}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
  }
  EXPECT_EQ(names_in(paths.recordings_dir), (Names{"r.json", "rec1.json"}));
  EXPECT_FALSE(fs::exists(paths.old_replays_dir));

  const SetupResult again = setup(paths, {old});
  EXPECT_FALSE(again.dirs_error);
  EXPECT_EQ(again.copied, 0);
}

// The data folder's parent is a plain file, so no folder can be made below it. The error has to
// come back in the result, with nothing copied.
TEST_F(Migration, SetupReportsADataFolderThatCannotBeMade) {
  write_text(tmp.path() / "roaming", "a file, not a folder");
  const SetupResult result = setup(paths, {});
  EXPECT_TRUE(result.dirs_error);
  EXPECT_EQ(result.copied, 0);
}

// The paths are worked out once per process, so APPDATA must be set before the first data_paths()
// call for this test to hold.
TEST(DataPaths, ProgramSetupUsesAppdataFromTheEnvironment) {
  TempFolder tmp;
  ::setenv("APPDATA", tmp.path().c_str(), 1);
  const DataPaths& paths = data_paths();
  EXPECT_EQ(paths.app_dir, tmp.path() / "Quatrane");
  EXPECT_EQ(&data_paths(), &paths) << "worked out once";

  const SetupResult result = setup();
  EXPECT_FALSE(result.dirs_error);
  for (const char* dir : {"saved_games", "recordings", "logs"}) {
    EXPECT_TRUE(fs::is_directory(tmp.path() / "Quatrane" / dir)) << dir;
  }
  EXPECT_TRUE(fs::exists(tmp.path() / "Quatrane" / ".migrated"));
  ::unsetenv("APPDATA");
}

// A shipped program lists the current folder, its own folder, then the Quatrane folder beside its
// own.
TEST(OldLocations, ListsExistingFoldersOnceInOrder) {
  TempFolder tmp;
  const fs::path root = comparable_path(tmp.path());
  for (const char* d : {"work", "games/bin", "games/Quatrane", "src"})
    fs::create_directories(root / d);

  ProgramFolders shipped{root / "work", root / "games" / "bin", true, {}};
  EXPECT_EQ(old_locations(shipped),
            (std::vector<fs::path>{root / "work", root / "games/bin", root / "games/Quatrane"}));

  // Started from its own folder: listed once; "QuatraneGame" does not exist.
  shipped.current_dir = root / "games" / "bin" / "";
  EXPECT_EQ(old_locations(shipped),
            (std::vector<fs::path>{root / "games/bin", root / "games/Quatrane"}));

  // A development run leaves out the program's folder and its neighbour and lists the development
  // folder instead. The work/../work spelling must come out as plain work.
  ProgramFolders development{root / "work" / ".." / "work", root / "games" / "bin", false,
                             root / "src"};
  EXPECT_EQ(old_locations(development), (std::vector<fs::path>{root / "work", root / "src"}));

  development.development_dir = root / "missing";
  EXPECT_EQ(old_locations(development), (std::vector<fs::path>{root / "work"}));
}

TEST(OldLocations, TestProgramIsADevelopmentRun) {
  const ProgramFolders folders = program_folders();
  ASSERT_TRUE(folders.program_dir);
  EXPECT_FALSE(folders.shipped);
  EXPECT_EQ(comparable_path(folders.development_dir), comparable_path(QUATRANE_SOURCE_DIR));
}

}  // namespace
}  // namespace quatrane::common

namespace quatrane::common {
namespace {

// An interrupted write leaves its temporary file behind; the next start
// removes ours once they are old, and nothing else.
TEST(DataFolderTempFiles, StaleTemporaryFilesOfOurWritersAreRemovedAtStart) {
  TempFolder dir;
  const DataPaths paths = data_paths_in(dir.path() / "Quatrane");
  ASSERT_FALSE(ensure_dirs(paths));
  // Has a temporary file's name but a current time, so its age alone must save it.
  const fs::path fresh_temp = temp_path_beside(paths.settings_file);
  // The kept look-alikes miss by small details, such as no digits after .tmp, a letter before the
  // digits, a g among hexadecimal digits, or nothing before the first dot.
  const std::map<fs::path, bool> files = {
      // our names, old: removed
      {paths.saved_games_dir / "game_2026-10-11_1403.json.tmp123456789", true},
      {paths.recordings_dir / "Quatrane 2026-10-11 140327.json.tmp7", true},
      {temp_path_beside(paths.session_file), true},
      {temp_path_beside(paths.logs_dir / "game_output.log"), true},
      // the user's own files and look-alikes: kept
      {paths.saved_games_dir / "notes.tmp", false},
      {paths.saved_games_dir / "game.json.tmp", false},
      {paths.saved_games_dir / "game.json.tmpx1", false},
      {paths.recordings_dir / "a.0123456789abcdeg-1.tmp", false},
      {paths.recordings_dir / ".0123456789abcdef-1.tmp", false},
      {paths.saved_games_dir / "game.json", false},
  };
  // The look-alikes are made old too, so that their names and not their age are what keeps them.
  for (const auto& [file, _] : files) write_old(file, "x");
  // A write of another program going on right now.
  write_text(fresh_temp, "half");
  // A folder with a temporary name is not a file.
  fs::create_directories(paths.recordings_dir / "old.json.tmp5");

  // Four entries above are marked true; the fresh file and the folder must not add to the count.
  EXPECT_EQ(remove_stale_temp_files(paths), 4);
  for (const auto& [file, removed] : files) EXPECT_EQ(fs::exists(file), !removed) << file;
  EXPECT_TRUE(fs::exists(fresh_temp));
  EXPECT_TRUE(fs::is_directory(paths.recordings_dir / "old.json.tmp5"));

  // setup() does the same at every start.
  write_old(paths.saved_games_dir / "x.json.tmp1", "x");
  setup(paths, {});
  EXPECT_FALSE(fs::exists(paths.saved_games_dir / "x.json.tmp1"));
}

}  // namespace
}  // namespace quatrane::common
