#pragma once
// The floors: frames the renderer recorded, drawn again with bare SDL calls, and the textures they draw
// from, each picture drawn once at the size and turn it is shown at, so that a replay scales and turns
// nothing.
#include "platform/display/Renderer.hpp"

#include <SDL.h>

#include <cstddef>
#include <vector>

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

/// `t` with the tint of the recorded call `c`.
inline SDL_Texture* tinted(SDL_Texture* t, const platform::Renderer::DrawCall& c) {
    SDL_SetTextureAlphaMod(t, c.a);
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    return t;
}

/// A recorded frame drawn as bare SDL would: cleared to opaque black, then its calls in turn. Boxes are
/// filled here; `copy(i, call)` draws the picture of call i. Ends with SDL's queue sent.
template <class Copy>
void replayFrame(SDL_Renderer* sdl, const std::vector<platform::Renderer::DrawCall>& calls, Copy copy) {
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& c = calls[i];
        if (c.texture) {
            copy(i, c);
            continue;
        }
        SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(sdl, &c.dst);
    }
    SDL_RenderFlush(sdl);
}
