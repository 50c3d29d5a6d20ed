// The 24 piece pictures, loaded once after the window exists and scaled to
// 50 x 50. A missing picture leaves a gap in the map: that piece is drawn with
// its fallback letter.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "game/resources.h"
#include "rules/types.h"

namespace quatrane::game {

inline constexpr int PIECE_IMAGE_SIZE = 50;

class PieceImages {
 public:
  PieceImages() = default;
  PieceImages(const PieceImages&) = delete;
  PieceImages& operator=(const PieceImages&) = delete;
  PieceImages(PieceImages&& other) noexcept : images_(std::move(other.images_)) {
    other.images_.clear();
  }
  PieceImages& operator=(PieceImages&& other) noexcept;
  ~PieceImages();

  // The picture of a piece, or null.
  SDL_Texture* find(rules::PieceType type, char color) const;
  std::size_t size() const { return images_.size(); }

  void put(rules::PieceType type, char color, SDL_Texture* texture);

 private:
  std::map<std::pair<rules::PieceType, char>, SDL_Texture*> images_;
};

// "assets/{color}_{piece}.png" with the colour letter in lower case.
std::string piece_image_name(rules::PieceType type, char color);

// load_images: every picture that exists and reads; "Missing: {path}" for
// each that does not.
PieceImages load_images(SDL_Renderer* renderer, const ResourceRoots& roots,
                        const std::function<void(const std::string&)>& log);

}  // namespace quatrane::game
