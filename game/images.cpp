/*
 * Loads the piece pictures into textures and keeps them in a map keyed by piece type and colour
 * letter. load_images builds each path, lets load_scaled decode and resize the file, and stores
 * the result through put, which hands ownership to PieceImages. A file that fails is logged and
 * skipped, so find returns null for it.
 */
#include "game/images.h"

#include <SDL_image.h>

#include <cctype>

namespace quatrane::game {

// Must run while the renderer still exists, because SDL_DestroyRenderer frees the renderer's
// textures itself.
PieceImages::~PieceImages() {
  for (auto& [key, t] : images_) SDL_DestroyTexture(t);
}

PieceImages& PieceImages::operator=(PieceImages&& other) noexcept {
  if (this != &other) {
    // The old textures are freed before the map is replaced, or their last pointers would be lost.
    // Emptying the other map keeps its destructor from freeing the moved ones.
    for (auto& [key, t] : images_) SDL_DestroyTexture(t);
    images_ = std::move(other.images_);
    other.images_.clear();
  }
  return *this;
}

SDL_Texture* PieceImages::find(rules::PieceType type, char color) const {
  auto it = images_.find({type, color});
  return it == images_.end() ? nullptr : it->second;
}

// Takes ownership of the texture. Replacing an entry destroys the old one, so pointers obtained
// earlier from find become invalid.
void PieceImages::put(rules::PieceType type, char color, SDL_Texture* texture) {
  auto& slot = images_[{type, color}];
  if (slot != nullptr) SDL_DestroyTexture(slot);
  slot = texture;
}

std::string piece_image_name(rules::PieceType type, char color) {
  std::string name = "assets/";
  name += static_cast<char>(std::tolower(static_cast<unsigned char>(color)));
  name += '_';
  name += rules::piece_type_name(type);
  name += ".png";
  return name;
}

namespace {

// Loads a picture with its alpha channel and scales it smoothly once, so the
// frame only copies 50 x 50 textures.
SDL_Texture* load_scaled(SDL_Renderer* renderer, const std::string& file) {
  SDL_Surface* raw = IMG_Load(file.c_str());
  if (raw == nullptr) return nullptr;
  // Both surfaces need the same 32-bit format for SDL_SoftStretchLinear.
  SDL_Surface* src = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (src == nullptr) return nullptr;
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, PIECE_IMAGE_SIZE, PIECE_IMAGE_SIZE, 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
  SDL_Texture* tex = nullptr;
  if (dst != nullptr) {
    if (src->w == PIECE_IMAGE_SIZE && src->h == PIECE_IMAGE_SIZE) {
      // Without blending the alpha values are copied as they are, not mixed into the empty target.
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(src, nullptr, dst, nullptr);
    } else {
      SDL_SoftStretchLinear(src, nullptr, dst, nullptr);
    }
    tex = SDL_CreateTextureFromSurface(renderer, dst);
    if (tex != nullptr) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // The texture holds its own copy of the pixels, so both surfaces can go.
    SDL_FreeSurface(dst);
  }
  SDL_FreeSurface(src);
  return tex;
}

}  // namespace

PieceImages load_images(SDL_Renderer* renderer, const ResourceRoots& roots,
                        const std::function<void(const std::string&)>& log) {
  using rules::PieceType;
  PieceImages images;
  for (char color : {'W', 'B', 'R', 'G'}) {
    for (PieceType type : {PieceType::Pawn, PieceType::Rook, PieceType::Knight, PieceType::Bishop,
                           PieceType::Queen, PieceType::King}) {
      const auto path = roots.resource_path(piece_image_name(type, color)).string();
      SDL_Texture* tex = load_scaled(renderer, path);
      if (tex == nullptr) {
        log("Missing: " + path);
        continue;
      }
      images.put(type, color, tex);
    }
  }
  return images;
}

}  // namespace quatrane::game
