// What every drawing call needs: the canvas renderer, the text painter, the
// piece pictures and the frame clock of this frame.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "game/images.h"
#include "game/shell_view.h"
#include "game/text.h"

namespace quatrane::game {

struct DrawContext {
  SDL_Renderer* renderer;
  TextPainter& text;
  const PieceImages& images;
  std::int64_t now_ms = 0;
};

}  // namespace quatrane::game
