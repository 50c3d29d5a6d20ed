/*
 * Measures how long the parts of a frame take to draw and prints the averages. One AppTest case
 * starts the app, sets a 1000 x 1000 window and draws one frame, then passes each drawing step to
 * a timing lambda. The steps share one renderer and one DrawContext, so they run on the state left
 * by the steps before them. The case holds no expectations: its result is the printed table.
 */
#include <chrono>
#include <cstdio>
#include "game/board_view.h"
#include "game/draw.h"
#include "game/draw_context.h"
#include "game/panels.h"
#include "game/pieces_view.h"
#include "game/threat_matrix.h"
#include "game/tests/app_fixture.h"
namespace quatrane::game::testing {
TEST_F(AppTest, ZZTiming) {
  start();
  SDL_SetWindowSize(app->video.window(), 1000, 1000);
  frame();
  auto& t = turn();
  // Runs fn 200 times and prints the mean, so a total of 50 ms shows as 0.250 ms. The flush comes
  // before the clock is read again because SDL may queue draw commands; otherwise their cost would
  // fall on the next step.
  auto time = [&](const char* name, auto fn) {
    auto s = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) fn();
    SDL_RenderFlush(app->video.renderer());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count() / 200;
    std::printf("%-20s %.3f ms\n", name, ms);
  };
  DrawContext ctx{app->video.renderer(), *app->text, app->images, 0};
  app->video.target_canvas();
  // Eight columns by sixteen rows of 60-pixel tiles. The remainder applies to the row offset only:
  // row 14 lies at y 860, and row 15 wraps from 900 back to y 20.
  time("fill128", [&] { for (int i = 0; i < 128; ++i) fill_rect(ctx.renderer, Rect{260 + (i%8)*60, 20 + (i/8)*60 % 900, 60, 60}, BOARD_BROWN); });
  time("fill128raw", [&] { SDL_SetRenderDrawColor(ctx.renderer, 1,2,3,255); for (int i = 0; i < 128; ++i) { SDL_Rect r{260 + (i%8)*60, 20 + (i/8)*60 % 900, 60, 60}; SDL_RenderFillRect(ctx.renderer, &r);} });
  time("fillbig", [&] { SDL_Rect r{0,0,1000,1000}; SDL_RenderFillRect(ctx.renderer, &r); });
  Uint32 fmt; int acc, w, h; SDL_QueryTexture(app->video.canvas(), &fmt, &acc, &w, &h); std::printf("fmt %s\n", SDL_GetPixelFormatName(fmt));
  time("clear", [&] { SDL_RenderClear(ctx.renderer); });
  time("boards", [&] { draw_all_boards(ctx, true); });
  time("boards_nolabel", [&] { draw_all_boards(ctx, false); });
  time("turn", [&] { draw_turn_indicator(ctx, 'W'); });
  time("pieces", [&] { draw_pieces(ctx, t, app->ui.rects); });
  time("recent", [&] { draw_recent_moves_panel(ctx, t); });
  time("players", [&] { draw_player_controls(ctx, shell()); });
  time("buttons", [&] { draw_ui_buttons(ctx, shell()); });
  time("matrix", [&] { draw_threat_matrix(ctx, t); });
  time("present", [&] { app->video.present_frame(); });
  time("frame", [&] { app->run_frame(); });
  app->use_layers=false; time("frame_nolayers", [&] { app->run_frame(); });
  app->use_layers=true; time("renderpresent", [&] { SDL_RenderPresent(app->video.renderer()); });
}
}
