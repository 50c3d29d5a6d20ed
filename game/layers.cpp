/*
 * Keeps two canvas-sized textures and repaints each when its key differs from the one it was
 * painted for. init must succeed before the other drawing methods are used. In a frame the refresh
 * calls come first, then the copies, which draw onto the current render target.
 */
#include "game/layers.h"

namespace quatrane::game {

CanvasLayers::~CanvasLayers() {
  if (boards_ != nullptr) SDL_DestroyTexture(boards_);
  if (panels_ != nullptr) SDL_DestroyTexture(panels_);
}

bool CanvasLayers::init(SDL_Renderer* renderer, SDL_Texture* canvas) {
  renderer_ = renderer;
  canvas_ = canvas;
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  // The boards layer takes the canvas's own pixel format; if the query fails, the preset ARGB8888
  // remains.
  SDL_QueryTexture(canvas, &format, nullptr, nullptr, nullptr);
  boards_ = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, WIDTH, HEIGHT);
  panels_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, WIDTH,
                              HEIGHT);
  if (boards_ != nullptr) SDL_SetTextureBlendMode(boards_, SDL_BLENDMODE_NONE);
  if (panels_ != nullptr) SDL_SetTextureBlendMode(panels_, SDL_BLENDMODE_BLEND);
  return ready();
}

void CanvasLayers::refresh(SDL_Texture* layer, std::string& held, const std::string& key,
                           bool transparent, const std::function<void()>& paint) {
  SDL_SetRenderTarget(renderer_, layer);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // The boards layer is not cleared, so its painter must cover the whole area or old pixels
  // remain.
  if (transparent) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
  }
  paint();
  SDL_SetRenderTarget(renderer_, canvas_);
  held = key;
}

void CanvasLayers::refresh_boards(const std::string& key, const std::function<void()>& paint) {
  // The flag is separate from the key, so a first call with an empty key still paints.
  if (boards_valid_ && key == boards_key_) return;
  refresh(boards_, boards_key_, key, false, paint);
  boards_valid_ = true;
}

void CanvasLayers::refresh_panels(const std::string& key, const std::function<void()>& paint) {
  if (panels_valid_ && key == panels_key_) return;
  refresh(panels_, panels_key_, key, true, paint);
  panels_valid_ = true;
}

void CanvasLayers::copy_boards() {
  SDL_RenderCopy(renderer_, boards_, nullptr, nullptr);
}

void CanvasLayers::copy_panels(const Rect& a) {
  // The layer uses canvas coordinates, so one rectangle serves as source and destination.
  SDL_Rect r{a.x, a.y, a.w, a.h};
  SDL_RenderCopy(renderer_, panels_, &r, &r);
}

void CanvasLayers::invalidate() {
  boards_valid_ = false;
  panels_valid_ = false;
}

}  // namespace quatrane::game
