// Turns a rasterised PNG into the JPEG the game asks for. rsvg-convert writes only PNG, and SDL_image is
// already part of the build, so this saves adding an image tool to the machine.
// Usage: brummo_png2jpg IN.png OUT.jpg [QUALITY]
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN.png OUT.jpg [QUALITY]\n", argv[0]);
        return 2;
    }
    const int quality = argc > 3 ? std::atoi(argv[3]) : 90;
    SurfacePtr in(IMG_Load(argv[1]));
    if (!in) {
        std::fprintf(stderr, "png2jpg: cannot read %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    // JPEG has no alpha: whatever is transparent in the source shows white, as on a card.
    SurfacePtr flat(SDL_CreateRGBSurfaceWithFormat(0, in->w, in->h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!flat) {
        std::fprintf(stderr, "png2jpg: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(flat.get(), nullptr, SDL_MapRGB(flat->format, 255, 255, 255));
    SDL_SetSurfaceBlendMode(in.get(), SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(in.get(), nullptr, flat.get(), nullptr);
    if (IMG_SaveJPG(flat.get(), argv[2], quality) != 0) {
        std::fprintf(stderr, "png2jpg: cannot write %s: %s\n", argv[2], IMG_GetError());
        return 1;
    }
    return 0;
}
