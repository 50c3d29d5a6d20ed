// The effect played when a game ends: for a checkmate the darkening, the glow
// on the mated king, the burst of sparks, three shock rings, the shake, the
// king tipping over and the big title that hands over to the result popup; for
// a stalemate a plain fade. Times are frame-clock milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/popup_canvas.h"
#include "game/popup_state.h"
#include "rules/types.h"

namespace quatrane::game {

inline constexpr int FX_BOOM = 350;
inline constexpr int FX_SHAKE_END = 650;
inline constexpr int FX_TIP_START = 450;
inline constexpr int FX_TIP_END = 1000;
inline constexpr int FX_TITLE_IN = 1000;
inline constexpr int FX_TITLE_SET = 1500;
inline constexpr int FX_HANDOFF = 2300;
inline constexpr int FX_END = 2800;
inline constexpr int STALEMATE_FX_END = 1000;
inline constexpr double KING_TIP_ANGLE = 80.0;
inline constexpr Rgb FX_TITLE_COLOR{255, 80, 80};
inline constexpr Rgb FX_SPARK_GOLD{255, 205, 90};
inline constexpr int SPARK_COUNT = 110;

// The end of the game as the shell holds it.
struct GameEndView {
  bool game_over = false;
  std::string title = "CHECKMATE";  // "CHECKMATE" or "STALEMATE"
  std::string message;              // lines separated by '\n'
  std::optional<rules::Color> mated;
};

struct Spark {
  double x = 0, y = 0;       // canvas pixels
  double vx = 0, vy = 0;     // pixels per second, y down
  double life = 0, age = 0;  // seconds
  double size = 0;
  Rgb color{255, 255, 255};
};

enum class FxKind { Checkmate, Stalemate };

struct FxRun {
  std::int64_t start = 0;
  std::int64_t last = 0;
  FxKind kind = FxKind::Stalemate;
  bool booming = false;
  std::vector<Spark> particles;
  // Textures and fonts the later phases need are made one per frame in the
  // quiet time before the burst, so no frame of the effect pays for several.
  int warm_up_step = 0;
};

// The effect's state: the tipped king, whether this game's end was handled
// ("done"), and the running effect, if any.
struct GameOverFx {
  rules::PiecePtr fallen_king;
  bool done = false;
  std::optional<FxRun> fx;
  std::mt19937 rng{std::random_device{}()};
};

// The first king of a colour in the game's piece list, or null.
using KingFinder = std::function<rules::PiecePtr(rules::Color)>;

double ease_out(double t);
double ease_out_back(double t);

// Frame bookkeeping: clears everything while the game is not over; on the
// first frame of a finished game marks it done and starts the effect.
void update_game_over_fx(GameOverFx& fx, const GameEndView& end, const KingFinder& find_king,
                         bool animations_enabled, std::int64_t now);
void start_game_over_fx(GameOverFx& fx, const GameEndView& end, const KingFinder& find_king,
                        bool animations_enabled, std::int64_t now);
void finish_game_over_fx(GameOverFx& fx);
bool game_over_fx_running(const GameOverFx& fx);

// A game that was loaded or synchronised already finished: no effect, the
// king lies tipped at once.
void preset_finished_game(GameOverFx& fx, const GameEndView& end, const KingFinder& find_king);

// Degrees the fallen king is turned clockwise.
double fallen_king_angle(const GameOverFx& fx, std::int64_t now);

// 110 sparks at the centre in the winners' colours, gold and white.
std::vector<Spark> spawn_sparks(double cx, double cy, rules::Color mated, std::mt19937& rng);
// The winners' colours, gold and white.
std::vector<Rgb> spark_palette(rules::Color mated);

// The timeline, at an effect age of t milliseconds.
int checkmate_darken_alpha(double t);
int glow_alpha(double t);  // 0 from FX_TIP_END on
struct RingShape {
  bool visible = false;
  int radius = 0;
  int width = 0;
  int alpha = 0;
};
RingShape ring_at(int i, double t);
struct TitleShape {
  bool visible = false;
  double scale = 1.0;
  double alpha = 0.0;
  int center_y = 500;
  double popup_alpha = 0.0;
};
// final_scale: the height of the title at 52 pixels over its height at 150.
TitleShape title_at(double t, double final_scale);
int stalemate_darken_alpha(double t);
double stalemate_popup_alpha(double t);
double shake_strength(double t);  // 0 outside the shake

// Makes at start-up what the effect draws with (canvas-sized textures, the
// big title, the popup's fonts), so the effect's frames stay cheap.
void prepare_game_over_fx(PopupCanvas& c);

// Draws one frame of the running effect (and ends it when its time is up).
// king_center is the fallen king's square centre in the current view.
void draw_game_over_fx(PopupCanvas& c, GameOverFx& fx, const GameEndView& end, Point king_center,
                       bool network_game, PopupHost& host, std::int64_t now);

}  // namespace quatrane::game
