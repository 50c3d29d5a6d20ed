/*
 * Plays the end-of-game effect as a timeline driven by the age of the run in milliseconds.
 * update_game_over_fx starts a run once per finished game, and draw_game_over_fx then asks small
 * functions of the age for alphas, radii, scales and positions and paints the result. Those
 * functions hold no state, so a late frame simply lands further along. Sparks are the exception:
 * they are moved step by step with the time since the previous frame. When the end time is reached
 * the run is dropped, while the fallen king stays set until the game is no longer over.
 */
#include "game/game_over_fx.h"

#include <algorithm>
#include <cmath>

#include "game/result_popup.h"

namespace quatrane::game {

namespace {

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

constexpr int TITLE_SIZE = 150;
constexpr int TITLE_SPREAD = 5;

// The big title as one texture: the glow rendering at alpha 200 moved by the
// spread to the four sides, then the base on top. One scaled blit a frame
// instead of five keeps the effect inside the frame budget on the software
// renderer; the spread scales with the title.
const TextTexture& title_composite(PopupCanvas& c) {
  // A finished composite is reused. After a failure the stored texture is still null, so the next
  // call tries again and callers must check for null.
  if (c.title_composite.texture != nullptr) return c.title_composite;
  const TextTexture& base =
      cached_text_texture(c, c.title_base, "CHECKMATE", TITLE_SIZE, FX_TITLE_COLOR);
  const TextTexture& glow =
      cached_text_texture(c, c.title_glow, "CHECKMATE", TITLE_SIZE, Rgb{120, 0, 0});
  if (base.texture == nullptr || glow.texture == nullptr) return c.title_composite;
  SDL_Renderer* r = c.renderer;
  // The glow copies sit at offsets from 0 to 10 and the base at 5, so the texture is 10 pixels
  // larger each way.
  const int w = base.w + 2 * TITLE_SPREAD, h = base.h + 2 * TITLE_SPREAD;
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (t == nullptr) return c.title_composite;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  if (SDL_SetRenderTarget(r, t) != 0) {
    SDL_DestroyTexture(t);
    return c.title_composite;
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  // The cleared pixels are transparent but already carry the glow's red. Soft glyph edges and the
  // later linear scaling therefore mix red with red instead of fading towards black.
  SDL_SetRenderDrawColor(r, 120, 0, 0, 0);
  SDL_RenderClear(r);
  SDL_SetTextureAlphaMod(glow.texture, 200);
  const Point offsets[4] = {{0, TITLE_SPREAD},
                            {2 * TITLE_SPREAD, TITLE_SPREAD},
                            {TITLE_SPREAD, 0},
                            {TITLE_SPREAD, 2 * TITLE_SPREAD}};
  for (const Point& o : offsets) {
    SDL_Rect dst{o.x, o.y, glow.w, glow.h};
    SDL_RenderCopy(r, glow.texture, nullptr, &dst);
  }
  // The glow texture stays in the canvas cache, so its alpha goes back to full for whoever draws
  // it next.
  SDL_SetTextureAlphaMod(glow.texture, 255);
  SDL_Rect dst{TITLE_SPREAD, TITLE_SPREAD, base.w, base.h};
  SDL_RenderCopy(r, base.texture, nullptr, &dst);
  // The caller may be in the middle of a frame on another target, so that target must be back
  // before returning.
  SDL_SetRenderTarget(r, previous);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  c.title_composite = {t, w, h};
  return c.title_composite;
}

void draw_big_title(PopupCanvas& c, const TitleShape& shape) {
  const TextTexture& title = title_composite(c);
  if (title.texture == nullptr || shape.alpha <= 0.0) return;
  // Sizes are kept at 1 or more, so a very small scale still gives a valid rectangle. Halving them
  // below keeps the title centred on x = 500 at any scale.
  const int w = std::max(1, int(std::floor(title.w * shape.scale)));
  const int h = std::max(1, int(std::floor(title.h * shape.scale)));
  SDL_SetTextureAlphaMod(title.texture, Uint8(std::floor(255 * shape.alpha)));
  SDL_Rect dst{500 - w / 2, shape.center_y - h / 2, w, h};
  SDL_RenderCopy(c.renderer, title.texture, nullptr, &dst);
  SDL_SetTextureAlphaMod(title.texture, 255);
}

// The title's final size: its height at the popup's 52 pixels over its
// height at 150.
double title_final_scale(PopupCanvas& c) {
  const int h150 = c.text != nullptr ? c.text->measure("CHECKMATE", TITLE_SIZE).y : 0;
  const int h52 = c.text != nullptr ? c.text->measure("CHECKMATE", 52).y : 0;
  // Without a usable measurement the plain ratio of the font sizes is used, about 0.347.
  return h150 > 0 ? double(h52) / double(h150) : 52.0 / 150.0;
}

// One piece of preparation a frame before the burst.
void warm_up(PopupCanvas& c, FxRun& run, const GameEndView& end, bool network_game) {
  // The step advances on each call, so one run goes through the six cases once and later calls do
  // nothing.
  switch (run.warm_up_step++) {
    case 0:
      prepare_canvas_texture(c, 0);
      break;
    case 1:
      prepare_canvas_texture(c, 1);
      break;
    case 2:
      prepare_canvas_texture(c, 2);
      break;
    case 3:
      title_composite(c);
      break;
    case 4:
      title_final_scale(c);
      break;
    case 5:
      // Renders the popup's texts once, invisibly.
      draw_game_over_popup(c, end, network_game, true, 0.0, false, true);
      break;
    default:
      break;
  }
}

}  // namespace

// Cubic curve, fast first and slow at the end: 0 gives 0, 0.5 gives 0.875 and 1 gives 1.
double ease_out(double t) {
  return 1.0 - std::pow(1.0 - t, 3);
}

// Runs from 0 to 1 but overshoots on the way: 0.5 already gives about 1.088. Users of the result
// must accept values above 1.
double ease_out_back(double t) {
  constexpr double c1 = 1.70158;
  constexpr double c3 = c1 + 1.0;
  return 1.0 + c3 * std::pow(t - 1.0, 3) + c1 * std::pow(t - 1.0, 2);
}

void update_game_over_fx(GameOverFx& fx, const GameEndView& end, const KingFinder& find_king,
                         bool animations_enabled, std::int64_t now) {
  // Clearing the done mark here is what lets the next game's end play its own effect.
  if (!end.game_over) {
    fx.done = false;
    fx.fx.reset();
    fx.fallen_king.reset();
    return;
  }
  if (!fx.done) {
    // Marked even when animations are off, so the king is looked up once and not again on each
    // frame.
    fx.done = true;
    start_game_over_fx(fx, end, find_king, animations_enabled, now);
  }
}

void start_game_over_fx(GameOverFx& fx, const GameEndView& end, const KingFinder& find_king,
                        bool animations_enabled, std::int64_t now) {
  fx.fallen_king.reset();
  // The king is set before the animation check, so it lies tipped even when no effect runs.
  if (end.title == "CHECKMATE" && end.mated && find_king) fx.fallen_king = find_king(*end.mated);
  if (!animations_enabled) return;
  FxRun run;
  run.start = now;
  run.last = now;
  // A checkmate whose king was not found plays as the plain fade, since the burst needs a king to
  // start from.
  run.kind = fx.fallen_king ? FxKind::Checkmate : FxKind::Stalemate;
  fx.fx = std::move(run);
}

void finish_game_over_fx(GameOverFx& fx) {
  fx.fx.reset();
}

bool game_over_fx_running(const GameOverFx& fx) {
  return fx.fx.has_value();
}

void preset_finished_game(GameOverFx& fx, const GameEndView& end, const KingFinder& find_king) {
  fx.fx.reset();
  fx.fallen_king.reset();
  // With the mark set, the next update_game_over_fx sees this end as handled and starts nothing.
  fx.done = end.game_over;
  if (end.game_over && end.title == "CHECKMATE" && end.mated && find_king) {
    fx.fallen_king = find_king(*end.mated);
  }
}

double fallen_king_angle(const GameOverFx& fx, std::int64_t now) {
  // With no checkmate effect running the king lies at its full angle, so it stays down after the
  // run ends. During the run it is upright until 450 ms; at 725 ms p is 0.5 and the angle 80 *
  // 0.875 = 70.
  if (!fx.fx || fx.fx->kind != FxKind::Checkmate) return KING_TIP_ANGLE;
  const double t = double(now - fx.fx->start);
  const double p = clamp01((t - FX_TIP_START) / double(FX_TIP_END - FX_TIP_START));
  return KING_TIP_ANGLE * ease_out(p);
}

std::vector<Rgb> spark_palette(rules::Color mated) {
  // The colours play in pairs, W with B and R with G, so the mated colour's pair loses and the
  // other pair supplies the sparks.
  const bool red_green_win = mated == 'W' || mated == 'B';
  std::vector<Rgb> palette;
  if (red_green_win) {
    palette = {color_of('R'), color_of('G')};
  } else {
    palette = {color_of('W'), color_of('B')};
  }
  palette.push_back(FX_SPARK_GOLD);
  palette.push_back(PURE_WHITE);
  return palette;
}

std::vector<Spark> spawn_sparks(double cx, double cy, rules::Color mated, std::mt19937& rng) {
  const std::vector<Rgb> palette = spark_palette(mated);
  std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
  std::uniform_real_distribution<double> speed(160.0, 560.0);
  std::uniform_real_distribution<double> life(0.7, 1.4);
  std::uniform_real_distribution<double> size(2.0, 5.0);
  std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
  std::vector<Spark> sparks;
  sparks.reserve(SPARK_COUNT);
  for (int i = 0; i < SPARK_COUNT; ++i) {
    Spark s;
    s.x = cx;
    s.y = cy;
    // Direction and speed are drawn separately and then split into x and y, which spreads the
    // sparks evenly around the circle.
    const double a = angle(rng), v = speed(rng);
    s.vx = std::cos(a) * v;
    s.vy = std::sin(a) * v;
    s.life = life(rng);
    s.size = size(rng);
    s.color = palette[pick(rng)];
    sparks.push_back(s);
  }
  return sparks;
}

// Rises to 120 within 300 ms, holds until the handoff, then falls to 0 over 500 ms: 150 ms gives
// 60, and so does 2550 ms. The lower bound matters because the caller casts to Uint8, where a
// negative value would wrap to a strong shade.
int checkmate_darken_alpha(double t) {
  double a =
      t < FX_HANDOFF ? 120.0 * std::min(t / 300.0, 1.0) : 120.0 * (1.0 - (t - FX_HANDOFF) / 500.0);
  return int(std::max(0.0, a));
}

// Swings between 80 and 200, with one full pulse about every 377 ms (2 pi * 60).
int glow_alpha(double t) {
  if (t >= FX_TIP_END) return 0;
  const double pulse = (std::sin(t / 60.0) + 1.0) / 2.0;
  return int(std::floor(80.0 + 120.0 * pulse));
}

RingShape ring_at(int i, double t) {
  // Ring i starts 120 ms after the one before and lives 700 ms. Ring 1 at 820 ms has p = 0.5:
  // radius 422, width 4, alpha 115.
  const double p = (t - (FX_BOOM + 120.0 * i)) / 700.0;
  if (p < 0.0 || p > 1.0) return {};
  RingShape r;
  r.visible = true;
  r.radius = int(std::floor(20.0 + 460.0 * ease_out(p)));
  r.width = std::max(2, int(std::floor(8.0 * (1.0 - p))));
  r.alpha = int(std::floor(230.0 * (1.0 - p)));
  return r;
}

TitleShape title_at(double t, double final_scale) {
  TitleShape s;
  if (t < FX_TITLE_IN) return s;
  s.visible = true;
  if (t < FX_TITLE_SET) {
    const double p = (t - FX_TITLE_IN) / double(FX_TITLE_SET - FX_TITLE_IN);
    // The title drops in from double size, dips a little below its normal size because of the
    // overshoot, and settles at 1. It is fully opaque halfway through.
    s.scale = 2.0 - ease_out_back(p);
    s.alpha = std::min(2.0 * p, 1.0);
  } else if (t < FX_HANDOFF) {
    s.scale = 1.0;
    s.alpha = 1.0;
  } else {
    // Handoff: the title shrinks and rises from y 500 to 415 while the popup fades in on the same
    // curve. At 2550 ms p is 0.875, which puts the centre at 425.
    const double p = ease_out(clamp01((t - FX_HANDOFF) / 500.0));
    s.scale = 1.0 + (final_scale - 1.0) * p;
    s.alpha = 1.0;
    s.center_y = int(std::floor(500.0 - 85.0 * p));
    s.popup_alpha = p;
  }
  return s;
}

int stalemate_darken_alpha(double t) {
  return int(std::floor(110.0 * std::min(t / 400.0, 1.0)));
}

double stalemate_popup_alpha(double t) {
  // The popup waits for the darkening to finish at 400 ms and is fully visible at 1000 ms, when
  // the stalemate effect ends.
  return clamp01((t - 400.0) / 600.0);
}

double shake_strength(double t) {
  if (t < FX_BOOM || t >= FX_SHAKE_END) return 0.0;
  // Largest offset in pixels: 9 at the burst, 4.5 at 500 ms, 0 at the end.
  return 9.0 * (1.0 - (t - FX_BOOM) / double(FX_SHAKE_END - FX_BOOM));
}

void prepare_game_over_fx(PopupCanvas& c) {
  // The results of these calls are dropped; they are made for what they leave prepared.
  prepare_canvas_textures(c);
  title_composite(c);
  title_final_scale(c);
  if (c.text != nullptr) c.text->measure("X", 32);
}

void draw_game_over_fx(PopupCanvas& c, GameOverFx& fx, const GameEndView& end, Point king_center,
                       bool network_game, PopupHost& host, std::int64_t now) {
  if (!fx.fx) return;
  FxRun& run = *fx.fx;
  const double t = double(now - run.start);
  // Seconds since the previous drawn frame, matching the units of spark speed and life.
  const double dt = double(now - run.last) / 1000.0;
  run.last = now;
  // For a checkmate the preparation stops at the burst. A stalemate has no burst, so its steps may
  // run at any age.
  if (t < FX_BOOM || run.kind == FxKind::Stalemate) warm_up(c, run, end, network_game);
  SDL_Renderer* r = c.renderer;

  if (t >= (run.kind == FxKind::Checkmate ? FX_END : STALEMATE_FX_END)) {
    // This destroys the object that run refers to, so the function must return without touching
    // run again.
    finish_game_over_fx(fx);
    return;
  }
  if (run.kind == FxKind::Stalemate) {
    shade_canvas(c, Uint8(stalemate_darken_alpha(t)));
    draw_game_over_popup(c, end, network_game, true, stalemate_popup_alpha(t), true, true);
    return;
  }

  // Darkening, glow and rings. Drawn straight onto the canvas: blending them
  // one after the other gives the same picture as a separate layer would.
  shade_canvas(c, Uint8(checkmate_darken_alpha(t)));
  const int cx = king_center.x, cy = king_center.y;
  if (t < FX_TIP_END) fill_circle_alpha(r, king_center, 45, Rgb{255, 40, 40}, Uint8(glow_alpha(t)));
  // The flag makes the burst happen once, on the first frame at or after 350 ms, however late that
  // frame comes.
  if (t >= FX_BOOM && !run.booming) {
    run.booming = true;
    run.particles = spawn_sparks(cx, cy, end.mated.value_or('W'), fx.rng);
    host.play_boom();
  }
  for (int i = 0; i < 3; ++i) {
    const RingShape ring = ring_at(i, t);
    if (!ring.visible) continue;
    draw_ring(r, float(cx), float(cy), float(ring.radius), float(ring.width), Rgb{255, 230, 160},
              Uint8(ring.alpha));
  }

  for (Spark& s : run.particles) {
    s.age += dt;
    // Burnt-out sparks stay in the list and are skipped; the list goes away with the run.
    if (s.age >= s.life) continue;
    s.vy += 260.0 * dt;
    s.vx *= 0.985;
    s.x += s.vx * dt;
    s.y += s.vy * dt;
    // The radius shrinks with age and is rounded to nearest: size 4 at half its life gives 2. The
    // minimum of 1 keeps a spark visible until it dies.
    const int radius = std::max(1, int(std::floor(s.size * (1.0 - s.age / s.life) + 0.5)));
    fill_circle(r, Point{int(std::floor(s.x)), int(std::floor(s.y))}, radius, s.color);
  }

  if (t >= FX_TITLE_IN) {
    const TitleShape shape = title_at(t, title_final_scale(c));
    // The popup goes first so that the title lies on top of it.
    if (shape.popup_alpha > 0.0) {
      draw_game_over_popup(c, end, network_game, true, shape.popup_alpha, false, true);
    }
    draw_big_title(c, shape);
  }

  // The shake comes last because it moves what is already on the canvas, so all parts jump
  // together.
  const double strength = shake_strength(t);
  if (strength > 0.0) {
    std::uniform_real_distribution<double> d(-strength, strength);
    const int dx = int(d(fx.rng));
    const int dy = int(d(fx.rng));
    shift_canvas(c, dx, dy, CANVAS_BACKGROUND);
  }
}

}  // namespace quatrane::game
