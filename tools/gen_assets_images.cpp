// Piece pictures: each filled chess glyph becomes a mask at four times the
// final size; its holes (the glyph's inner lines) are filled to make the
// silhouette, the silhouette grown by a round pen gives the outline, and the
// glyph itself, painted in the colour's fill over the outline, leaves the inner
// lines in the outline colour. Downsampling the 4x picture smooths every edge.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include "tools/gen_assets.h"

namespace quatrane::tools::gen {

namespace fs = std::filesystem;

namespace {

// Renders chess glyphs from a font into coloured piece pictures and an icon, and lays the finished
// files out on a sheet. A glyph becomes a coverage mask, is centred, and yields a second, grown
// mask for the outline; the two are painted onto a premultiplied canvas, outline first. Canvases
// are SCALE times larger than the pictures and are averaged down on saving, so lengths inside the
// drawing code are in enlarged pixels. Functions that can fail report through the error string,
// and the font must stay open while glyphs are being rendered. The sheet reads the pictures back
// from disk, so they have to be written before it.
constexpr int SCALE = 4;         // supersampling factor
constexpr int PIECE_SIZE = 100;  // final picture side
constexpr int ICON_SIZE = 128;

struct Color {
  float r, g, b;
};

Color rgb(int r, int g, int b) {
  return {r / 255.0f, g / 255.0f, b / 255.0f};
}

Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage per pixel from 0 to 1, stored row by row. at() does no bounds check, so callers keep x
// and y inside.
struct Mask {
  int w = 0, h = 0;
  std::vector<float> v;
  Mask(int w_, int h_) : w(w_), h(h_), v(static_cast<std::size_t>(w_) * h_, 0.0f) {}
  float& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
  float at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

// Premultiplied colour.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
};

// Starts fully transparent, since each Pixel is zero in all four channels.
struct Canvas {
  int w, h;
  std::vector<Pixel> px;
  Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_) {}
  Pixel& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
};

struct PieceStyle {
  const char* letter;  // file name prefix
  Color fill;
  Color outline;
  float shade;  // how much lighter the top and darker the bottom of the fill is
};

// White/ivory, red, near-black with a light outline (it must read on the dark
// squares), green; all with the same pen.
const std::array<PieceStyle, 4> STYLES = {{
    {"w", rgb(248, 244, 230), rgb(45, 38, 32), 0.10f},
    {"r", rgb(214, 58, 52), rgb(58, 14, 12), 0.22f},
    {"b", rgb(38, 38, 44), rgb(226, 222, 212), 0.30f},
    {"g", rgb(52, 178, 72), rgb(12, 50, 20), 0.22f},
}};

struct PieceGlyph {
  const char* name;
  Uint32 code;
};

const std::array<PieceGlyph, 6> PIECES = {{
    {"king", 0x265A},
    {"queen", 0x265B},
    {"rook", 0x265C},
    {"bishop", 0x265D},
    {"knight", 0x265E},
    {"pawn", 0x265F},
}};

// Multiplied by SCALE before use: 3.5 final pixels make a pen radius of 14 on the enlarged mask.
constexpr float OUTLINE_RADIUS = 3.5f;  // in final pixels

std::optional<Mask> render_glyph(TTF_Font* font, Uint32 code, std::string& error) {
  // Asked first because a font may draw a placeholder box for a character it lacks, which would
  // end up as a piece picture.
  if (!TTF_GlyphIsProvided32(font, code)) {
    error = "the font has no glyph U+" + std::to_string(code);
    return std::nullopt;
  }
  // Drawn in white with blended edges; only the alpha is used afterwards, as the glyph's coverage.
  SDL_Surface* raw = TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 255, 255, 255});
  if (!raw) {
    error = TTF_GetError();
    return std::nullopt;
  }
  // RGBA32 fixes the byte order in memory, so alpha is byte 3 of each pixel on any machine.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!s) {
    error = SDL_GetError();
    return std::nullopt;
  }
  Mask m(s->w, s->h);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    // Rows are stepped by pitch, as a surface may pad its rows beyond four bytes per pixel.
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) m.at(x, y) = row[x * 4 + 3] / 255.0f;
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return m;
}

// The glyph moved so that its ink is centred in a side x side mask.
Mask centred(const Mask& glyph, int side) {
  // The box starts inside out, so the first inked pixel sets all four bounds, and x1 stays -1 when
  // there is no ink. The mask returned is then blank.
  int x0 = glyph.w, y0 = glyph.h, x1 = -1, y1 = -1;
  for (int y = 0; y < glyph.h; ++y) {
    for (int x = 0; x < glyph.w; ++x) {
      if (glyph.at(x, y) > 0.0f) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  }
  Mask out(side, side);
  if (x1 < 0) return out;
  // The shift that centres the ink's box. With side 400 and ink from column 30 to 129, the width
  // is 100 and dx is 150 - 30 = 120, so the ink lands on columns 150 to 249.
  const int dx = (side - (x1 - x0 + 1)) / 2 - x0;
  const int dy = (side - (y1 - y0 + 1)) / 2 - y0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const int tx = x + dx, ty = y + dy;
      // Ink that falls outside the square is cut off rather than written out of bounds.
      if (tx >= 0 && ty >= 0 && tx < side && ty < side) out.at(tx, ty) = glyph.at(x, y);
    }
  }
  return out;
}

// The glyph with every enclosed gap filled: what the piece looks like from afar.
Mask silhouette(const Mask& glyph) {
  const int w = glyph.w, h = glyph.h;
  std::vector<char> outside(static_cast<std::size_t>(w) * h, 0);
  std::deque<std::pair<int, int>> todo;
  // Marks a pixel as outside and queues it, unless it is off the mask, already marked or at least
  // half covered. Marking before queueing means no pixel is queued twice.
  auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    char& o = outside[static_cast<std::size_t>(y) * w + x];
    if (o || glyph.at(x, y) >= 0.5f) return;
    o = 1;
    todo.emplace_back(x, y);
  };
  // The flood starts from all four edges, so background that the glyph cuts into separate parts is
  // still reached wherever it touches the border.
  for (int x = 0; x < w; ++x) visit(x, 0), visit(x, h - 1);
  for (int y = 0; y < h; ++y) visit(0, y), visit(w - 1, y);
  while (!todo.empty()) {
    const auto [x, y] = todo.front();
    todo.pop_front();
    // Only the four direct neighbours are followed, so the flood cannot slip diagonally between
    // two ink pixels that touch at a corner.
    visit(x + 1, y), visit(x - 1, y), visit(x, y + 1), visit(x, y - 1);
  }
  // Pixels the flood reached keep their own soft coverage; ink and enclosed holes become fully
  // covered.
  Mask out = glyph;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!outside[static_cast<std::size_t>(y) * w + x]) out.at(x, y) = 1.0f;
    }
  }
  return out;
}

// The shape grown by a round pen of the given radius, with a soft edge.
Mask grown(const Mask& shape, float radius) {
  // One pixel beyond the radius, to leave room for the soft edge. Radius 14 gives a reach of 15,
  // and the offsets are then trimmed to a disc.
  const int reach = static_cast<int>(std::ceil(radius + 1.0f));
  std::vector<std::pair<int, int>> offsets;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      if (dx * dx + dy * dy <= (radius + 1.0f) * (radius + 1.0f)) offsets.emplace_back(dx, dy);
    }
  }
  Mask out(shape.w, shape.h);
  for (int y = 0; y < shape.h; ++y) {
    for (int x = 0; x < shape.w; ++x) {
      if (shape.at(x, y) >= 0.5f) {
        out.at(x, y) = 1.0f;
        continue;
      }
      // Stays huge when no shape pixel is in reach, which the clamp below turns into zero
      // coverage.
      float best = 1e9f;
      for (const auto& [dx, dy] : offsets) {
        const int sx = x + dx, sy = y + dy;
        if (sx < 0 || sy < 0 || sx >= shape.w || sy >= shape.h || shape.at(sx, sy) < 0.5f) continue;
        best = std::min(best, std::sqrt(static_cast<float>(dx * dx + dy * dy)));
      }
      // Coverage falls from 1 to 0 across one pixel around the radius. With radius 14, a distance
      // of 13.5 gives 1, 14 gives 0.5 and 14.5 gives 0.
      out.at(x, y) = std::clamp(radius + 0.5f - best, 0.0f, 1.0f);
    }
  }
  return out;
}

// Lays a colour over the canvas with the mask as its opacity. The mask has to be at least as large
// as the canvas, because it is indexed with the canvas's coordinates.
template <typename ColorAt>
void paint(Canvas& c, const Mask& m, ColorAt color_at) {
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      const float a = m.at(x, y);
      if (a <= 0.0f) continue;
      const Color col = color_at(x, y);
      Pixel& p = c.at(x, y);
      // Source-over blending for premultiplied colour: the new colour is weighted by a, and what
      // was there keeps 1 - a. Half coverage over an opaque pixel gives alpha 0.5 + 0.5 = 1.
      p.r = col.r * a + p.r * (1 - a);
      p.g = col.g * a + p.g * (1 - a);
      p.b = col.b * a + p.b * (1 - a);
      p.a = a + p.a * (1 - a);
    }
  }
}

// Averages SCALE x SCALE blocks and writes an RGBA picture.
bool save_downsampled(const Canvas& big, const fs::path& file, std::string& error) {
  // Whole-number division: a 400-pixel canvas gives a 100-pixel picture.
  const int w = big.w / SCALE, h = big.h / SCALE;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    error = SDL_GetError();
    return false;
  }
  SDL_LockSurface(s);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < w; ++x) {
      Pixel sum;
      for (int j = 0; j < SCALE; ++j) {
        for (int i = 0; i < SCALE; ++i) {
          // Sums premultiplied values, so transparent samples add no colour and cannot darken the
          // edge of a piece.
          const Pixel& p = big.px[static_cast<std::size_t>(y * SCALE + j) * big.w + x * SCALE + i];
          sum.r += p.r, sum.g += p.g, sum.b += p.b, sum.a += p.a;
        }
      }
      const float n = SCALE * SCALE;
      const float a = sum.a / n;
      auto channel = [&](float premultiplied) {
        // Divides the alpha back out, since PNG stores straight colour. If 4 of 16 samples are
        // opaque with red 1, alpha is 0.25 and red is 4 / 16 / 0.25 = 1, stored as 64 and 255.
        // Zero alpha is kept out of the division.
        const float v = a > 0 ? premultiplied / n / a : 0.0f;
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      };
      row[x * 4 + 0] = channel(sum.r);
      row[x * 4 + 1] = channel(sum.g);
      row[x * 4 + 2] = channel(sum.b);
      row[x * 4 + 3] = static_cast<Uint8>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
    }
  }
  SDL_UnlockSurface(s);
  const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
  if (!ok) error = "cannot write " + file.string() + ": " + IMG_GetError();
  SDL_FreeSurface(s);
  return ok;
}

// The vertical extent of a mask's ink, for shading top to bottom.
std::pair<int, int> ink_rows(const Mask& m) {
  int top = m.h, bottom = 0;
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      if (m.at(x, y) > 0) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        break;
      }
    }
  }
  // The bottom is at least one row below the top, so draw_piece never divides by zero, even for a
  // blank mask or one with a single inked row.
  return {top, std::max(top + 1, bottom)};
}

// A piece in the given fill and outline colours onto the canvas.
void draw_piece(Canvas& c, const Mask& glyph, const Mask& outline, Color fill, Color pen,
                float shade) {
  const auto [top, bottom] = ink_rows(outline);
  // The outline mask covers the whole silhouette, so the pen colour goes down first and shows
  // through wherever the glyph, painted next, has gaps.
  paint(c, outline, [&](int, int) { return pen; });
  paint(c, glyph, [&](int, int y) {
    // Runs from 0 at the top of the outline to 1 at its bottom. With a shade of 0.22 the fill is
    // mixed 11% towards white at the top, unchanged in the middle and 11% towards black at the
    // bottom.
    const float t = static_cast<float>(y - top) / static_cast<float>(bottom - top);
    return t < 0.5f ? mix(fill, rgb(255, 255, 255), shade * (0.5f - t))
                    : mix(fill, rgb(0, 0, 0), shade * (t - 0.5f));
  });
}

struct PieceMasks {
  Mask glyph, outline;
};

// Side and radius are both in enlarged pixels. Nothing is returned if the glyph could not be
// rendered, and error then says why.
std::optional<PieceMasks> piece_masks(TTF_Font* font, Uint32 code, int side, float radius,
                                      std::string& error) {
  auto raw = render_glyph(font, code, error);
  if (!raw) return std::nullopt;
  // Centred before growing, so the pen has space around the ink and is not cut off at the edge of
  // the glyph's own bitmap.
  Mask glyph = centred(*raw, side);
  Mask outline = grown(silhouette(glyph), radius);
  return PieceMasks{std::move(glyph), std::move(outline)};
}

bool write_icon(const fs::path& font_file, const fs::path& out_dir, std::string& error) {
  constexpr int side = ICON_SIZE * SCALE;
  // The king stands a little over half the icon high.
  TTF_Font* font = TTF_OpenFont(font_file.string().c_str(), 100 * SCALE);
  if (!font) {
    error = "cannot open font " + font_file.string() + ": " + TTF_GetError();
    return false;
  }
  auto king = piece_masks(font, 0x265A, side, 3.5f * SCALE, error);
  // The masks hold their own pixels, so the font can be closed here, ahead of the check, for
  // success and failure alike.
  TTF_CloseFont(font);
  if (!king) return false;

  // Four quarters meeting in the middle like the four boards, bottom White,
  // left Green, top Black, right Red, on a rounded tile with a wooden rim.
  Mask tile(side, side), rim(side, side);
  const float margin = 3.0f * SCALE, corner = 20.0f * SCALE, rim_width = 4.0f * SCALE;
  // Clamping the point to the inner square gives the nearest corner centre; along the straight
  // sides the distance is then within the radius anyway. The inset is added to the edge and taken
  // off the radius, so the rim and the tile share corner centres and the rim keeps an even width
  // round the bends.
  auto inside_rounded = [&](float x, float y, float inset) {
    const float lo = margin + inset, hi = side - margin - inset, r = corner - inset;
    const float cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
    return x >= lo && x <= hi && y >= lo && y <= hi &&
           (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Tests the centre of the pixel, which keeps the shape symmetrical.
      const float fx = x + 0.5f, fy = y + 0.5f;
      rim.at(x, y) = inside_rounded(fx, fy, 0) ? 1.0f : 0.0f;
      tile.at(x, y) = inside_rounded(fx, fy, rim_width) ? 1.0f : 0.0f;
    }
  }
  Canvas c(side, side);
  // The rim is a full rounded square, not a ring; the smaller tile painted over it leaves only the
  // border visible.
  paint(c, rim, [](int, int) { return rgb(60, 45, 35); });
  paint(c, tile, [&](int x, int y) {
    const float dx = x + 0.5f - side / 2.0f, dy = y + 0.5f - side / 2.0f;
    // The two diagonals divide the tile, and y grows downwards, so a positive dy is the bottom
    // quarter. Points exactly on a diagonal go to the top or bottom.
    if (std::abs(dy) >= std::abs(dx)) return dy > 0 ? rgb(236, 228, 206) : rgb(40, 40, 46);
    return dx < 0 ? rgb(50, 170, 62) : rgb(200, 50, 50);
  });
  draw_piece(c, king->glyph, king->outline, rgb(242, 196, 72), rgb(40, 26, 12), 0.25f);
  return save_downsampled(c, out_dir / "icon.png", error);
}

}  // namespace

bool write_images(const fs::path& font_file, const fs::path& out_dir, std::string& error) {
  constexpr int side = PIECE_SIZE * SCALE;
  // At this size the glyphs are about 80 pixels tall, leaving room for the pen.
  TTF_Font* font = TTF_OpenFont(font_file.string().c_str(), 109 * SCALE);
  if (!font) {
    error = "cannot open font " + font_file.string() + ": " + TTF_GetError();
    return false;
  }
  bool ok = true;
  for (const PieceGlyph& piece : PIECES) {
    // The masks depend on the glyph alone, so they are made once per piece and reused for the four
    // colours.
    auto masks = piece_masks(font, piece.code, side, OUTLINE_RADIUS * SCALE, error);
    if (!masks) {
      ok = false;
      break;
    }
    for (const PieceStyle& style : STYLES) {
      Canvas c(side, side);
      draw_piece(c, masks->glyph, masks->outline, style.fill, style.outline, style.shade);
      const fs::path file = out_dir / (std::string(style.letter) + "_" + piece.name + ".png");
      if (!save_downsampled(c, file, error)) {
        ok = false;
        break;
      }
    }
    // The break above leaves only the loop over styles; this one ends the loop over pieces, so the
    // first failure stops the work with its message intact.
    if (!ok) break;
  }
  TTF_CloseFont(font);
  // The icon is attempted only after every piece picture has been saved.
  return ok && write_icon(font_file, out_dir, error);
}

bool write_contact_sheet(const fs::path& assets_dir, const fs::path& sheet_file,
                         std::string& error) {
  constexpr int tile = 60, drawn = 50, pad = 10;
  constexpr int cols = 6, rows = 8;
  // The board is 6 by 8 squares with the icon column to its right: 20 + 360 + 10 + 128 = 518
  // pixels wide, and 20 + 480 = 500 high.
  const int w = pad * 2 + cols * tile + pad + ICON_SIZE;
  const int h = pad * 2 + rows * tile;
  SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!sheet) {
    error = SDL_GetError();
    return false;
  }
  SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 30, 30, 30, 255));
  const Uint32 light = SDL_MapRGBA(sheet->format, 240, 217, 181, 255);
  const Uint32 dark = SDL_MapRGBA(sheet->format, 181, 136, 99, 255);
  // One scratch surface serves all the pieces; it is cleared before each use.
  SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, drawn, drawn, 32, SDL_PIXELFORMAT_RGBA32);
  bool ok = scaled != nullptr;
  for (int row = 0; ok && row < rows; ++row) {
    // Each colour gets two rows. The squares alternate, so a piece in column 0 stands on light in
    // the first row and on dark in the second.
    const PieceStyle& style = STYLES[row / 2];
    for (int col = 0; ok && col < cols; ++col) {
      SDL_Rect square{pad + col * tile, pad + row * tile, tile, tile};
      SDL_FillRect(sheet, &square, (row + col) % 2 == 0 ? light : dark);
      const fs::path file =
          assets_dir / (std::string(style.letter) + "_" + PIECES[col].name + ".png");
      SDL_Surface* loaded = IMG_Load(file.string().c_str());
      SDL_Surface* picture =
          loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
      // The converted copy is independent of the loaded surface, which can be freed at once.
      if (loaded) SDL_FreeSurface(loaded);
      if (!picture) {
        error = "cannot read " + file.string() + ": " + IMG_GetError();
        ok = false;
        break;
      }
      // Smooth scaling to the drawn size, as the game does.
      SDL_FillRect(scaled, nullptr, 0);
      SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
      SDL_SoftStretchLinear(picture, nullptr, scaled, nullptr);
      // Blending is needed for this copy so that the square shows through the transparent parts of
      // the piece.
      SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_BLEND);
      // A margin of 5 on each side centres the 50-pixel piece in its 60-pixel square.
      SDL_Rect at{square.x + 5, square.y + 5, drawn, drawn};
      SDL_BlitSurface(scaled, nullptr, sheet, &at);
      SDL_FreeSurface(picture);
    }
  }
  if (ok) {
    SDL_Surface* icon = IMG_Load((assets_dir / "icon.png").string().c_str());
    // An icon that cannot be loaded is simply left out, and the sheet is still saved.
    if (icon) {
      SDL_Rect at{pad * 2 + cols * tile, pad, ICON_SIZE, ICON_SIZE};
      // A second copy on a light square below the first, to show the icon's transparent corners
      // against both backgrounds.
      SDL_Rect back{at.x, at.y + ICON_SIZE + pad, ICON_SIZE, ICON_SIZE};
      SDL_FillRect(sheet, &back, light);
      SDL_BlitSurface(icon, nullptr, sheet, &at);
      SDL_BlitSurface(icon, nullptr, sheet, &back);
      SDL_FreeSurface(icon);
    }
    ok = IMG_SavePNG(sheet, sheet_file.string().c_str()) == 0;
    if (!ok) error = "cannot write " + sheet_file.string() + ": " + IMG_GetError();
  }
  // Success and failure inside the loop both end here, so the two surfaces are freed in one place.
  if (scaled) SDL_FreeSurface(scaled);
  SDL_FreeSurface(sheet);
  return ok;
}

}  // namespace quatrane::tools::gen
