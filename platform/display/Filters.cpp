/*
 * Rewrites a surface's pixels in place, either as grey or blurred. applyFilter is the way in: it
 * locks the surface, picks the effect and turns a size in content units into a deviation in
 * pixels. The blur works on a float copy whose colour is multiplied by alpha, smooths it along the
 * rows and then the columns, and divides the alpha out again on writing back.
 */
#include "platform/display/Filters.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

void greyscale(SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint32 p = row[x];
            Uint32 r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            // Rec. 601 luma in fixed point.
            Uint32 l = (r * kLumaRed + g * kLumaGreen + b * kLumaBlue + 500) / 1000;
            // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and
            // pure red gives 76745 / 1000 = 76.
            row[x] = (p & 0xff000000u) | (l << 16) | (l << 8) | l;
        }
    }
}

// One box pass of radius r along a line of n samples of 4 premultiplied channels, edges clamped.
void boxLine(const float* in, float* out, int n, int stride, int r) {
    float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int c = 0; c < 4; ++c) {
        float acc = 0;
        for (int i = -r; i <= r; ++i)
            acc += in[std::clamp(i, 0, n - 1) * stride * 4 + c];
        for (int i = 0; i < n; ++i) {
            out[i * stride * 4 + c] = acc * inv;
            int add = std::min(i + r + 1, n - 1), sub = std::max(i - r, 0);
            acc += in[add * stride * 4 + c] - in[sub * stride * 4 + c];
        }
    }
}

// Three box passes approximate a Gaussian; the radius is picked for the wanted standard deviation.
void blurAxis(std::vector<float>& px, int w, int h, double sigma, bool horizontal) {
    // The negated test also turns away a sigma that is not a number.
    if (!(sigma > 0.3)) return;
    int n = horizontal ? w : h, lines = horizontal ? h : w;
    // A blur as wide as the picture already spreads it all over; a wider one would only cost time.
    sigma = std::min(sigma, static_cast<double>(n));
    // Three boxes of width 2r + 1 have a combined variance of ((2r + 1)² - 1) / 4; this solves
    // that for r. Sigma 3 gives (6.08 - 1) / 2 = 2.54, so r = 3.
    int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<float> a(static_cast<std::size_t>(n) * 4), b(a.size());
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < n; ++i) {
            std::size_t idx =
                horizontal ? (static_cast<std::size_t>(l) * w + i) : (static_cast<std::size_t>(i) * w + l);
            std::copy_n(&px[idx * 4], 4, &a[static_cast<std::size_t>(i) * 4]);
        }
        // The passes swap buffers, so the result ends up in b.
        boxLine(a.data(), b.data(), n, 1, r);
        boxLine(b.data(), a.data(), n, 1, r);
        boxLine(a.data(), b.data(), n, 1, r);
        for (int i = 0; i < n; ++i) {
            std::size_t idx =
                horizontal ? (static_cast<std::size_t>(l) * w + i) : (static_cast<std::size_t>(i) * w + l);
            std::copy_n(&b[static_cast<std::size_t>(i) * 4], 4, &px[idx * 4]);
        }
    }
}

void blur(SDL_Surface* s, double sigmaX, double sigmaY) {
    int w = s->w, h = s->h;
    std::vector<float> px(static_cast<std::size_t>(w) * h * 4);
    // Blur premultiplied colour so that transparent pixels do not bleed black into the picture.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            Uint32 p = row[x];
            float a = static_cast<float>(p >> 24) / 255.0f;
            float* o = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            o[0] = static_cast<float>((p >> 16) & 255) * a;
            o[1] = static_cast<float>((p >> 8) & 255) * a;
            o[2] = static_cast<float>(p & 255) * a;
            o[3] = a;
        }
    }
    blurAxis(px, w, h, sigmaX, true);
    blurAxis(px, w, h, sigmaY, false);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const float* o = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            float a = o[3];
            // Alpha that would round to 0 becomes a clear pixel, which also keeps the division
            // below away from zero.
            if (a <= 0.5f / 255.0f) {
                row[x] = 0;
                continue;
            }
            auto ch = [&](float v) { return static_cast<Uint32>(std::clamp(std::lround(v / a), 0L, 255L)); };
            Uint32 A = static_cast<Uint32>(std::clamp(std::lround(a * 255.0f), 0L, 255L));
            row[x] = (A << 24) | (ch(o[0]) << 16) | (ch(o[1]) << 8) | ch(o[2]);
        }
    }
}

} // namespace

void applyFilter(SDL_Surface* s, const Filter& f, double pixelsPerUnit) {
    if (!s || s->format->BytesPerPixel != 4) return;
    // SDL requires the lock before `pixels` is touched on surfaces that need locking.
    SDL_LockSurface(s);
    if (f.kind == Filter::Kind::Greyscale) greyscale(s);
    // The size spans three deviations: 12 units at 2 pixels per unit is a sigma of 8 pixels.
    if (f.kind == Filter::Kind::Blur) blur(s, f.blurX * pixelsPerUnit / 3, f.blurY * pixelsPerUnit / 3);
    SDL_UnlockSurface(s);
}

} // namespace platform
