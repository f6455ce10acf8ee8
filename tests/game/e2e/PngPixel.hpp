#pragma once
// Reading one pixel back from a screenshot the game wrote.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>

namespace e2e {

/// The colour of a pixel of a PNG as 0xRRGGBB; -1 when it cannot be read.
inline long pixelOf(const std::filesystem::path& png, int x, int y) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded) return -1;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (!s) return -1;
    long colour = -1;
    if (x >= 0 && y >= 0 && x < s->w && y < s->h) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        colour = static_cast<long>(reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF);
    }
    SDL_FreeSurface(s);
    return colour;
}

} // namespace e2e
