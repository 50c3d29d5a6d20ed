// quatrane-gen-assets: makes the game's pictures and sounds.
//
//   quatrane-gen-assets [OUT_DIR] [--font FILE] [--sheet FILE]
//
// OUT_DIR defaults to the source tree's assets/. --sheet also writes a picture
// of every piece at its drawn size on both square colours, for checking by eye.
#include "tools/gen_assets.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int usage() {
  std::fprintf(stderr, "usage: quatrane-gen-assets [OUT_DIR] [--font FILE] [--sheet FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QUATRANE_ASSETS_DIR
  fs::path out_dir = QUATRANE_ASSETS_DIR;
#else
  fs::path out_dir = "assets";
#endif
  fs::path font = DEFAULT_FONT;
  fs::path sheet;
  bool out_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--font" || arg == "--sheet") && i + 1 < argc) {
      (arg == "--font" ? font : sheet) = argv[++i];
    } else if (!arg.starts_with("--") && !out_given) {
      out_dir = arg;
      out_given = true;
    } else {
      return usage();
    }
  }

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", out_dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "TTF_Init: %s\n", TTF_GetError());
    return 1;
  }
  std::string error;
  bool ok = quatrane::tools::gen::write_images(font, out_dir, error) &&
            quatrane::tools::gen::write_sounds(out_dir, error);
  if (ok && !sheet.empty()) ok = quatrane::tools::gen::write_contact_sheet(out_dir, sheet, error);
  TTF_Quit();
  if (!ok) {
    std::fprintf(stderr, "quatrane-gen-assets: %s\n", error.c_str());
    return 1;
  }
  std::printf("assets written to %s\n", out_dir.string().c_str());
  return 0;
}
