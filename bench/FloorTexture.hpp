#pragma once
// The floors' own textures: a picture drawn once, at the size and turn it is shown at, into a texture of
// its own, so that replaying a frame with bare SDL calls scales and turns nothing.
#include <SDL.h>

/// A transparent w x h texture (blended when drawn) with `draw` drawing `picture` into it, at full alpha
/// and untinted; the render target is put back afterwards.
template <class Draw>
SDL_Texture* drawnTexture(SDL_Renderer* sdl, SDL_Texture* picture, int w, int h, Draw draw) {
    SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_Texture* before = SDL_GetRenderTarget(sdl);
    SDL_SetRenderTarget(sdl, t);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
    SDL_RenderClear(sdl);
    SDL_SetTextureAlphaMod(picture, 255);
    SDL_SetTextureColorMod(picture, 255, 255, 255);
    draw();
    SDL_SetRenderTarget(sdl, before);
    return t;
}
