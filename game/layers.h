// Cached drawings of what changes rarely: the boards with their labels, and
// the panels' fixed parts. The software renderer pays a lot per drawing call,
// so the frame copies these instead of drawing them again (one copy each).
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

#include "game/draw_context.h"
#include "game/layout.h"

namespace quatrane::game {

class CanvasLayers {
 public:
  CanvasLayers() = default;
  CanvasLayers(const CanvasLayers&) = delete;
  CanvasLayers& operator=(const CanvasLayers&) = delete;
  ~CanvasLayers();

  // Makes the two canvas-sized layers; false when the renderer cannot.
  bool init(SDL_Renderer* renderer, SDL_Texture* canvas);
  bool ready() const { return boards_ != nullptr && panels_ != nullptr; }

  // Redraws a layer when its key changed since the last time. The painter
  // draws in canvas coordinates onto the layer; the canvas is the target again
  // afterwards.
  void refresh_boards(const std::string& key, const std::function<void()>& paint);
  void refresh_panels(const std::string& key, const std::function<void()>& paint);

  // The whole boards layer onto the canvas (it is opaque: it also clears).
  void copy_boards();
  // One area of the panels layer onto the canvas, blended.
  void copy_panels(const Rect& area);

  // Forget both drawings (fonts or pictures changed).
  void invalidate();

 private:
  void refresh(SDL_Texture* layer, std::string& held, const std::string& key, bool transparent,
               const std::function<void()>& paint);

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* canvas_ = nullptr;
  SDL_Texture* boards_ = nullptr;
  SDL_Texture* panels_ = nullptr;
  std::string boards_key_;
  std::string panels_key_;
  bool boards_valid_ = false;
  bool panels_valid_ = false;
};

}  // namespace quatrane::game
