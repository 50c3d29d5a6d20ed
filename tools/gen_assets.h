// The asset generator: piece pictures and the icon rendered from a font's chess
// glyphs, and the sound effects synthesised from scratch.
#pragma once

#include <filesystem>
#include <string>

namespace quatrane::tools::gen {

// The 24 pictures "{w,b,r,g}_{piece}.png" and "icon.png". The font must hold the
// filled chess glyphs U+265A..U+265F. Needs TTF_Init.
bool write_images(const std::filesystem::path& font_file, const std::filesystem::path& out_dir,
                  std::string& error);

// A picture of every piece at its drawn size on both square colours, for looking at.
bool write_contact_sheet(const std::filesystem::path& assets_dir,
                         const std::filesystem::path& sheet_file, std::string& error);

// The 12 sound effects as 16-bit mono WAV files.
bool write_sounds(const std::filesystem::path& out_dir, std::string& error);

}  // namespace quatrane::tools::gen
