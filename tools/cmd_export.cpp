// quatrane-tool export FILE [--output OUT]: a saved game or recording as text
// in the game's PGN-like layout, on standard output or into OUT.
#include <cstdio>
#include <optional>
#include <string>

#include "game/shell/export.h"
#include "game/shell/json_files.h"
#include "tools/commands.h"

namespace quatrane::tool {

namespace {

// Prints the reason and the usage line to stderr, leaving stdout for the exported text.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "quatrane-tool export: %s\n", message.c_str());
  std::fputs("usage: quatrane-tool export FILE [--output OUT]\n", stderr);
  return 2;
}

}  // namespace

// Takes one FILE and an optional --output in either order. Returns 2 when the arguments or the
// export fail and 1 when only writing the result fails.
int cmd_export(const Args& args) {
  std::optional<std::string> file, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--output") {
      if (i + 1 >= args.size()) return usage_error("--output needs a value");
      // The next argument is taken as it stands, even if it starts with a dash.
      output = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option '" + arg + "'");
    } else if (file) {
      return usage_error("unexpected argument '" + arg + "'");
    } else {
      file = arg;
    }
  }
  if (!file) return usage_error("FILE is missing");

  const auto text = shell::export_file(*file);
  if (!text) {
    std::fprintf(stderr, "quatrane-tool export: %s: %s\n", file->c_str(), text.error.c_str());
    return 2;
  }
  if (!output) {
    // Writes by length, so percent signs in the text are not treated as formatting and no newline
    // is added.
    std::fwrite(text.value->data(), 1, text.value->size(), stdout);
    return 0;
  }
  if (const common::Status written = shell::write_file_atomically(*output, *text.value); !written) {
    std::fprintf(stderr, "quatrane-tool export: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace quatrane::tool
