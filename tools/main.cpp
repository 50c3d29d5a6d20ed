// quatrane-tool: perft, move lists, bot benchmarks and matches, a headless LAN server,
// games exported as text.
#include <cstdio>
#include <string_view>

#include "tools/commands.h"

namespace {

// Ties a command word to its handler and help text. main compares name with argv[1] and returns
// the result of run as the exit status, so a handler chooses its own codes.
struct Command {
  std::string_view name;
  int (*run)(const quatrane::tool::Args&);
  std::string_view usage;
};

// A usage text of several lines carries its own indent after the newline, because print_usage
// indents just the first.
constexpr Command COMMANDS[] = {
    {"perft", quatrane::tool::cmd_perft,
     "perft DEPTH [--board rules|search] [--game FILE]\n"
     "  perft DEPTH --sweep N [--seed S] [--plies P] [--game FILE]"},
    {"moves", quatrane::tool::cmd_moves, "moves [--game FILE]"},
    {"bench", quatrane::tool::cmd_bench, "bench [--depth D]"},
    {"bestmove", quatrane::tool::cmd_bestmove,
     "bestmove --game FILE --level easy|hard [--time S] [--depth D] [--nodes N] [--seed S]"},
    {"match", quatrane::tool::cmd_match,
     "match --a PLAYER --b PLAYER --games N [--seed S] [--max-plies P] [--jobs J]"},
    {"lan-server", quatrane::tool::cmd_lan_server, "lan-server [--port N]"},
    {"export", quatrane::tool::cmd_export, "export FILE [--output OUT]"},
};

void print_usage() {
  std::fputs("usage: quatrane-tool COMMAND [ARGS]\n", stderr);
  // A string_view need not end in a null character, so the length goes along as the precision.
  for (const auto& c : COMMANDS)
    std::fprintf(stderr, "  %.*s\n", int(c.usage.size()), c.usage.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage();
    return 2;
  }
  const std::string_view name = argv[1];
  for (const auto& c : COMMANDS) {
    // Program and command names are dropped: "perft 3 --seed 1" hands over "3", "--seed" and "1".
    if (c.name == name) return c.run(quatrane::tool::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "quatrane-tool: unknown command '%s'\n", argv[1]);
  print_usage();
  return 2;
}
