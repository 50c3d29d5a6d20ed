// The lobby command channel: a queue of text lines filled by the standard
// input reader and the file dialog worker, emptied by the frame loop.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/lobby_commands.h"
#include "game/shell/loop_wake.h"
#include "rules/by_color.h"

namespace quatrane::shell {

// First in, first out; safe for several producer threads and one consumer.
class LobbyCommandQueue {
 public:
  void push(std::string line);
  std::optional<std::string> try_pop();
  bool empty() const;

  // Woken after every push, so an idle frame loop sees the line at once.
  LoopWake wake;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

// A line as the reader queues it: invalid UTF-8 replaced by U+FFFD, leading
// and trailing white space (a carriage return included) removed.
std::string decode_utf8_lossy(std::string_view bytes);
std::string normalize_command_line(std::string_view raw);

// The reader thread's body: reads the stream line by line until its end and
// queues every non-empty normalised line.
void read_lobby_commands(std::FILE* input, LobbyCommandQueue& queue);

// Starts the reader on the process's standard input in a detached thread (so
// it never keeps the program alive). Nothing is started without a standard
// input. The queue is shared with the thread, which may outlive its owner.
bool start_lobby_command_reader(std::shared_ptr<LobbyCommandQueue> queue);

// The command words and their parsing are shared with the lobby.
using common::LobbyCommand;
using common::LobbyCommandKind;
using common::parse_lobby_command;

// Bot level per board.
using NetworkBotLevels = rules::ByColor<common::BotLevel>;

// Applies a whole "BOT_LEVEL|..." line: "BOT_LEVEL|hard" sets all four
// boards, "BOT_LEVEL|R|hard" one; any other shape or level changes nothing.
// Answers whether a level changed shape was accepted.
bool apply_bot_level_line(std::string_view line, NetworkBotLevels& levels);

}  // namespace quatrane::shell
