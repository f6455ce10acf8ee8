#include "platform/display/Renderer.hpp"

#include "platform/core/Log.hpp"
#include "platform/display/Filters.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {
std::uint64_t g_lastGeneration = 0;
std::uint64_t g_liveGeneration = 0;

SDL_BlendMode sdlBlend(BlendMode m) {
    return m == BlendMode::Add        ? SDL_BLENDMODE_ADD
           : m == BlendMode::Multiply ? SDL_BLENDMODE_MOD
                                      : SDL_BLENDMODE_BLEND;
}

SDL_BlendMode premultipliedBlend() {
    static const SDL_BlendMode mode = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
        SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    return mode;
}

Uint8 toByte(double v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}
} // namespace

namespace {

#ifdef __SSE2__
// Bilinear mix in 16-bit lanes of two texels side by side in a row (`top`) and the two below them
// (`bottom`), as bytes: down by the rows' weights (of 256), then across by `across` (the first texel's
// weight four times, then the second's). The pixel is in the low four lanes.
inline __m128i bilinear(__m128i top, __m128i bottom, __m128i wTop, __m128i wBottom, __m128i across) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), wTop),
                                                   _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), wBottom)),
                                     8);
    const __m128i h = _mm_mullo_epi16(v, across);
    return _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), 8);
}

// v * f / 255, rounded, in each 16-bit lane.
inline __m128i times255(__m128i v, __m128i f) {
    const __m128i p = _mm_add_epi16(_mm_mullo_epi16(v, f), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
}

// A premultiplied pixel in 16-bit lanes, alpha `a`, over the target pixel `dp`.
inline __m128i over(__m128i c, int a, Uint32 dp) {
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dp)), _mm_setzero_si128());
    return _mm_add_epi16(c, times255(d, _mm_set1_epi16(static_cast<short>(255 - a))));
}
#endif

// Samples the source rectangle of an ARGB8888 picture, placed by `m` on the local box (x, y, w, h), into
// `d` inside the clip: blending over an opaque target, or storing straight alpha into a transparent one.
// Returns false when nothing was touched.
bool sampleAffine(SDL_Surface* s, SDL_Rect sr, double x, double y, double w, double h, const Affine& m,
                  SDL_Surface* d, SDL_Rect clip, bool store, Uint32 k, Uint32 tr, Uint32 tg, Uint32 tb,
                  const SDL_Surface* pm = nullptr) {
    Affine inv = m.inverse();
    if (inv.a == 0 && inv.b == 0 && inv.c == 0 && inv.d == 0) return false;
    double ku = sr.w / w, kv = sr.h / h;
    double ua = inv.a * ku, ub = inv.c * ku, uc = (inv.tx - x) * ku; // u = ua*px + ub*py + uc
    double va = inv.b * kv, vb = inv.d * kv, vc = (inv.ty - y) * kv;
    double xs[4], ys[4];
    m.apply(x, y, xs[0], ys[0]);
    m.apply(x + w, y, xs[1], ys[1]);
    m.apply(x + w, y + h, xs[2], ys[2]);
    m.apply(x, y + h, xs[3], ys[3]);
    int y0 = std::max(clip.y, static_cast<int>(std::floor(*std::min_element(ys, ys + 4))) - 1);
    int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))) + 1);
    int bx0 = std::max(clip.x, static_cast<int>(std::floor(*std::min_element(xs, xs + 4))) - 1);
    int bx1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))) + 1);
    if (y0 >= y1 || bx0 >= bx1) return false;
    const int W = sr.w, H = sr.h;
    const auto* sp = static_cast<const Uint8*>(s->pixels) + sr.y * s->pitch + sr.x * 4;
    const int pitch = s->pitch;
    auto texel = [&](int u, int v) -> Uint32 {
        if (u < 0 || v < 0 || u >= W || v >= H) return 0;
        return reinterpret_cast<const Uint32*>(sp + v * pitch)[u];
    };
    // A texel reaches half a pixel past the edge, where it fades out against transparency.
    const double lo = -0.5, hiU = W + 0.5, hiV = H + 0.5;
#ifdef __SSE2__
    // Blending from the premultiplied texels, four channels at once in 16-bit lanes.
    const bool simd = pm && !store;
    const auto* pp = simd ? static_cast<const Uint8*>(pm->pixels) + sr.y * pm->pitch + sr.x * 4 : nullptr;
    const int ppitch = simd ? pm->pitch : 0;
    auto ptexel = [&](int u, int v) -> int {
        if (u < 0 || v < 0 || u >= W || v >= H) return 0;
        return static_cast<int>(reinterpret_cast<const Uint32*>(pp + v * ppitch)[u]);
    };
    const bool modulated = !(tr == 255 && tg == 255 && tb == 255 && k == 255);
    const __m128i factor = _mm_setr_epi16(static_cast<short>(tb), static_cast<short>(tg),
                                          static_cast<short>(tr), static_cast<short>(k), 0, 0, 0, 0);
#endif
    for (int py = y0; py < y1; ++py) {
        double cy = py + 0.5;
        double u0 = ub * cy + uc, v0 = vb * cy + vc; // at px = 0, before adding ua*(px+0.5)
        // The span of pixels whose centres fall inside the (fringed) source rectangle.
        double xa = bx0, xb = bx1;
        auto limit = [&](double base, double slope, double hi) {
            if (std::abs(slope) < 1e-12) {
                if (base < lo || base >= hi) xa = 1, xb = 0;
                return;
            }
            double t0 = (lo - base) / slope - 0.5, t1 = (hi - base) / slope - 0.5;
            if (t0 > t1) std::swap(t0, t1);
            xa = std::max(xa, std::ceil(t0));
            xb = std::min(xb, std::floor(t1) + 1);
        };
        limit(u0, ua, hiU);
        limit(v0, va, hiV);
        if (xa >= xb) continue;
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(d->pixels) + py * d->pitch);
        // 16.16 fixed point, stepped along the row; the shift floors negative values too.
        int pxa = static_cast<int>(xa), pxb = static_cast<int>(xb);
        double cx0 = pxa + 0.5;
        auto fu = static_cast<std::int32_t>(std::lround((u0 + ua * cx0 - 0.5) * 65536.0));
        auto fv = static_cast<std::int32_t>(std::lround((v0 + va * cx0 - 0.5) * 65536.0));
        const auto du = static_cast<std::int32_t>(std::lround(ua * 65536.0));
        const auto dv = static_cast<std::int32_t>(std::lround(va * 65536.0));
#ifdef __SSE2__
        if (simd) {
            for (int px = pxa; px < pxb; ++px, fu += du, fv += dv) {
                const int iu = fu >> 16, iv = fv >> 16;
                const int wx = (static_cast<int>(static_cast<Uint32>(fu) >> 8)) & 255,
                          wy = (static_cast<int>(static_cast<Uint32>(fv) >> 8)) & 255;
                __m128i t, b; // a row's two texels side by side, for the upper and the lower row
                if (iu >= 0 && iv >= 0 && iu + 1 < W && iv + 1 < H) {
                    const auto* r0 = pp + iv * ppitch + iu * 4;
                    t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0));
                    b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + ppitch));
                } else {
                    t = _mm_unpacklo_epi32(_mm_cvtsi32_si128(ptexel(iu, iv)),
                                           _mm_cvtsi32_si128(ptexel(iu + 1, iv)));
                    b = _mm_unpacklo_epi32(_mm_cvtsi32_si128(ptexel(iu, iv + 1)),
                                           _mm_cvtsi32_si128(ptexel(iu + 1, iv + 1)));
                }
                const short iwx = static_cast<short>(256 - wx), swx = static_cast<short>(wx);
                __m128i c = bilinear(t, b, _mm_set1_epi16(static_cast<short>(256 - wy)),
                                     _mm_set1_epi16(static_cast<short>(wy)),
                                     _mm_setr_epi16(iwx, iwx, iwx, iwx, swx, swx, swx, swx));
                if (modulated) c = times255(c, factor);
                const int a = _mm_extract_epi16(c, 3);
                if (a == 0) continue;
                const Uint32 dp = row[px];
                if (a < 255) c = over(c, a, dp);
                row[px] = (dp & 0xff000000u) |
                          (static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c))) & 0xffffffu);
            }
            continue;
        }
#endif
        for (int px = pxa; px < pxb; ++px, fu += du, fv += dv) {
            int iu = fu >> 16, iv = fv >> 16;
            Uint32 wx = (static_cast<Uint32>(fu) >> 8) & 255, wy = (static_cast<Uint32>(fv) >> 8) & 255;
            Uint32 p00, p10, p01, p11;
            if (iu >= 0 && iv >= 0 && iu + 1 < W && iv + 1 < H) {
                const auto* r0 = reinterpret_cast<const Uint32*>(sp + iv * pitch) + iu;
                const auto* r1 = reinterpret_cast<const Uint32*>(sp + (iv + 1) * pitch) + iu;
                p00 = r0[0], p10 = r0[1], p01 = r1[0], p11 = r1[1];
            } else {
                p00 = texel(iu, iv), p10 = texel(iu + 1, iv), p01 = texel(iu, iv + 1),
                p11 = texel(iu + 1, iv + 1);
            }
            // Premultiplied bilinear (weights sum to 256), so transparent texels do not darken the edge.
            Uint32 w00 = ((256 - wx) * (256 - wy)) >> 8, w10 = (wx * (256 - wy)) >> 8,
                   w01 = ((256 - wx) * wy) >> 8;
            Uint32 w11 = 256 - w00 - w10 - w01; // all four sum to exactly 256, so solid stays solid
            Uint32 m00 = (p00 >> 24) * w00, m10 = (p10 >> 24) * w10, m01 = (p01 >> 24) * w01,
                   m11 = (p11 >> 24) * w11;
            Uint32 Ap = m00 + m10 + m01 + m11; // alpha x 256
            if (Ap == 0) continue;
            auto chan = [&](int sh) -> std::uint64_t { // premultiplied colour x 255 x 256
                return ((p00 >> sh) & 255) * m00 + ((p10 >> sh) & 255) * m10 + ((p01 >> sh) & 255) * m01 +
                       ((p11 >> sh) & 255) * m11;
            };
            constexpr std::uint64_t D = 255u * 255u * 256u;
            std::uint64_t keep = D - std::min<std::uint64_t>(D, std::uint64_t(Ap) * k);
            if (store) {
                // Straight alpha: colour = premultiplied sum over alpha.
                Uint32 A = (Ap + 128) >> 8;
                auto c = [&](int sh) {
                    return static_cast<Uint32>(std::min<std::uint64_t>(255, (chan(sh) + Ap / 2) / Ap));
                };
                row[px] = (std::min<Uint32>(A, 255) << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
                continue;
            }
            Uint32 dp = row[px];
            auto mix = [&](int sh, Uint32 t) {
                std::uint64_t v = (chan(sh) * t + ((dp >> sh) & 255) * keep + D / 2) / D;
                return static_cast<Uint32>(std::min<std::uint64_t>(v, 255));
            };
            Uint32 orr = mix(16, tr), og = mix(8, tg), ob = mix(0, tb);
            row[px] = (dp & 0xff000000u) | (orr << 16) | (og << 8) | ob;
        }
    }
    return true;
}

// Copies an ARGB8888 rectangle 1:1 onto an opaque 32-bit target at (dx, dy), blending by its alpha times
// k and tinted; SDL's own blitter for modulated alpha is several times slower.
void blendUnscaled(SDL_Surface* s, SDL_Rect sr, SDL_Surface* d, int dx, int dy, SDL_Rect clip, Uint32 k,
                   const Color& tint) {
    int x0 = std::max(dx, clip.x), y0 = std::max(dy, clip.y);
    int x1 = std::min(dx + sr.w, clip.x + clip.w), y1 = std::min(dy + sr.h, clip.y + clip.h);
    if (x0 >= x1 || y0 >= y1) return;
    Uint32 tr = toByte(tint.r), tg = toByte(tint.g), tb = toByte(tint.b);
    bool plain = tr == 255 && tg == 255 && tb == 255;
    if (plain && k == 255) {
        // Unmodulated: SDL's vectorised alpha blitter is the fastest there is.
        SDL_Rect from{sr.x + x0 - dx, sr.y + y0 - dy, x1 - x0, y1 - y0}, to{x0, y0, x1 - x0, y1 - y0};
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(s, 255);
        SDL_SetSurfaceColorMod(s, 255, 255, 255);
        if (SDL_BlitSurface(s, &from, d, &to) == 0) return;
    }
    auto div255 = [](Uint32 v) { return (v + 1 + (v >> 8)) >> 8; };
    for (int y = y0; y < y1; ++y) {
        const auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                           (sr.y + y - dy) * s->pitch) +
                           sr.x - dx;
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(d->pixels) + y * d->pitch);
        for (int x = x0; x < x1; ++x) {
            Uint32 p = srow[x];
            Uint32 a = div255((p >> 24) * k);
            if (a == 0) continue;
            Uint32 r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (!plain) r = div255(r * tr), g = div255(g * tg), b = div255(b * tb);
            if (a == 255) {
                drow[x] = (drow[x] & 0xff000000u) | (r << 16) | (g << 8) | b;
                continue;
            }
            Uint32 q = drow[x], ia = 255 - a;
            Uint32 orr = div255(r * a + ((q >> 16) & 255) * ia), og = div255(g * a + ((q >> 8) & 255) * ia),
                   ob = div255(b * a + (q & 255) * ia);
            drow[x] = (q & 0xff000000u) | (orr << 16) | (og << 8) | ob;
        }
    }
}

// Where one target column or row samples its source: the two texels and the second one's weight (of 256).
struct Tap {
    int i0, i1;
    Uint32 w;
};

// The taps of `n` target pixels from `first` on, for a source of `len` texels stretched over `span` pixels
// from `start`, edge texels clamped as a texture's linear filter clamps them.
void taps(std::vector<Tap>& out, int first, int n, int start, int span, int len) {
    out.resize(static_cast<std::size_t>(std::max(0, n)));
    const double k = static_cast<double>(len) / span;
    for (int i = 0; i < n; ++i) {
        double u = std::clamp((first + i - start + 0.5) * k - 0.5, 0.0, len - 1.0);
        int i0 = static_cast<int>(u);
        auto w = static_cast<Uint32>((u - i0) * 256);
        out[static_cast<std::size_t>(i)] = {i0, std::min(i0 + 1, len - 1), w};
    }
}

// Linear mix of two premultiplied pixels, two channels at a time; `w` (0..256) is q's weight.
inline Uint32 mix2(Uint32 p, Uint32 q, Uint32 w) {
    const Uint32 iw = 256 - w;
    Uint32 rb = (((p & 0xff00ffu) * iw + (q & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    Uint32 ag = ((((p >> 8) & 0xff00ffu) * iw + ((q >> 8) & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    return rb | (ag << 8);
}

// Two channels at a time times v/255, rounded.
inline Uint32 scale2(Uint32 p, Uint32 v) {
    Uint32 rb = (p & 0xff00ffu) * v + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    Uint32 ag = ((p >> 8) & 0xff00ffu) * v + 0x800080u;
    ag = ((ag + ((ag >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    return rb | (ag << 8);
}

// Stretches the rectangle `sr` of a premultiplied ARGB8888 picture over `dst` (whole pixels) of a 32-bit
// target, only inside `visible`, in one pass: bilinear, blended by its alpha times k and tinted over an
// opaque target, or stored as it is (premultiplied) when `store`, which draws plain.
void blendScaled(const SDL_Surface* s, SDL_Rect sr, SDL_Surface* d, SDL_Rect dst, SDL_Rect visible, Uint32 k,
                 const Color& tint, bool store) {
    static std::vector<Tap> cols, rows; // the event thread's scratch
    taps(cols, visible.x, visible.w, dst.x, dst.w, sr.w);
    taps(rows, visible.y, visible.h, dst.y, dst.h, sr.h);
    const Uint32 tr = toByte(tint.r), tg = toByte(tint.g), tb = toByte(tint.b);
    const bool plain = tr == 255 && tg == 255 && tb == 255 && k == 255;
    const auto* base = static_cast<const Uint8*>(s->pixels) + sr.y * s->pitch + sr.x * 4;
    const Tap* c0 = cols.data();
#ifdef __SSE2__
    // Per column: the first texel's weight four times, then the second's.
    struct alignas(16) Weights {
        std::int16_t w[8];
    };
    static std::vector<Weights> colWeights;
    colWeights.resize(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto w = static_cast<std::int16_t>(cols[i].w), iw = static_cast<std::int16_t>(256 - cols[i].w);
        colWeights[i] = {{iw, iw, iw, iw, w, w, w, w}};
    }
#endif
    const int n = visible.w;
    for (int y = 0; y < visible.h; ++y) {
        const Tap& r = rows[static_cast<std::size_t>(y)];
        const auto* top = reinterpret_cast<const Uint32*>(base + r.i0 * s->pitch);
        const auto* bottom = reinterpret_cast<const Uint32*>(base + r.i1 * s->pitch);
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(d->pixels) + (visible.y + y) * d->pitch) +
                    visible.x;
        const Uint32 wy = r.w;
#ifdef __SSE2__
        if (plain) {
            // Four channels at once in 16-bit lanes: both texels of a row side by side, mixed down the
            // column, then across.
            const __m128i wTop = _mm_set1_epi16(static_cast<short>(256 - wy)),
                          wBottom = _mm_set1_epi16(static_cast<short>(wy));
            const Weights* across = colWeights.data();
            for (int x = 0; x < n; ++x) {
                const Tap& c = c0[x];
                __m128i t = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(top[c.i0])),
                                               _mm_cvtsi32_si128(static_cast<int>(top[c.i1])));
                __m128i b = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(bottom[c.i0])),
                                               _mm_cvtsi32_si128(static_cast<int>(bottom[c.i1])));
                __m128i px = bilinear(t, b, wTop, wBottom,
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(across[x].w)));
                if (!store) {
                    const int a = _mm_extract_epi16(px, 3);
                    if (a == 0) continue;
                    if (a != 255) px = over(px, a, out[x]);
                }
                out[x] = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
            }
            continue;
        }
#endif
        if (store) {
            for (int x = 0; x < n; ++x) {
                const Tap& c = c0[x];
                out[x] = mix2(mix2(top[c.i0], top[c.i1], c.w), mix2(bottom[c.i0], bottom[c.i1], c.w), wy);
            }
            continue;
        }
        for (int x = 0; x < n; ++x) {
            const Tap& c = c0[x];
            Uint32 p = mix2(mix2(top[c.i0], top[c.i1], c.w), mix2(bottom[c.i0], bottom[c.i1], c.w), wy);
            if (!plain) {
                p = scale2(p, k);
                auto m = [](Uint32 v, Uint32 t) {
                    v = v * t + 128;
                    return (v + (v >> 8)) >> 8;
                };
                p = (p & 0xff000000u) | (m((p >> 16) & 255, tr) << 16) | (m((p >> 8) & 255, tg) << 8) |
                    m(p & 255, tb);
            }
            const Uint32 a = p >> 24;
            if (a == 0) continue;
            if (a == 255) {
                out[x] = p;
                continue;
            }
            out[x] = p + scale2(out[x], 255 - a);
        }
    }
}

// Back from premultiplied to straight alpha, in place.
void unpremultiply(SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 p = row[x], a = p >> 24;
            if (a == 255) continue;
            if (a == 0) {
                row[x] = 0;
                continue;
            }
            auto c = [&](int sh) { return std::min<Uint32>(255, (((p >> sh) & 255) * 255 + a / 2) / a); };
            row[x] = (a << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
        }
    }
}

} // namespace

void SurfaceDeleter::operator()(SDL_Surface* s) const {
    SDL_FreeSurface(s);
}

SurfacePtr newSurface(int w, int h) {
    SurfacePtr s(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888));
    if (s) {
        SDL_FillRect(s.get(), nullptr, 0);
        SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
    }
    return s;
}

TextureHandle::~TextureHandle() {
    reset();
}

SDL_Texture* TextureHandle::get() const {
    return generation_ != 0 && generation_ == g_liveGeneration ? texture_ : nullptr;
}

void TextureHandle::reset(SDL_Texture* t) {
    if (texture_ && generation_ == g_liveGeneration && g_liveGeneration != 0) SDL_DestroyTexture(texture_);
    texture_ = t;
    generation_ = t ? g_liveGeneration : 0;
}

namespace {
std::uint64_t g_lastTextureId = 0;
}

Texture::Texture(SurfacePtr surface, std::string key)
    : surface_(std::move(surface)), key_(std::move(key)), id_(++g_lastTextureId) {}

void Texture::touch() {
    dirty_ = true;
    opaque_ = -1;
    visibleRowsKnown_ = false;
    premultiplied_.reset();
    id_ = ++g_lastTextureId;
}

bool Texture::opaque() const {
    if (opaque_ < 0) {
        opaque_ = 0;
        const SDL_Surface* s = surface_.get();
        if (s && s->format->format == SDL_PIXELFORMAT_ARGB8888) {
            opaque_ = 1;
            for (int y = 0; y < s->h && opaque_; ++y) {
                const auto* row =
                    reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
                for (int x = 0; x < s->w; ++x)
                    if ((row[x] >> 24) != 255) {
                        opaque_ = 0;
                        break;
                    }
            }
        }
    }
    return opaque_ == 1;
}

const std::vector<std::pair<int, int>>& Texture::visibleRows() const {
    if (visibleRowsKnown_) return visibleRows_;
    visibleRowsKnown_ = true;
    visibleRows_.clear();
    const SDL_Surface* s = surface_.get();
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888 || opaque()) return visibleRows_;
    // Two texels of margin: a linear filter carries a texel's colour that far into its neighbours.
    constexpr int kMargin = 2;
    std::vector<std::pair<int, int>> rows;
    std::int64_t kept = 0;
    for (int x0 = 0; x0 < s->w; x0 += kBand) {
        const int from = std::max(0, x0 - kMargin), to = std::min(s->w, x0 + kBand + kMargin);
        auto visible = [&](int y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = from; x < to; ++x)
                if (row[x] >> 24) return true;
            return false;
        };
        int top = 0, bottom = s->h - 1;
        while (top <= bottom && !visible(top))
            ++top;
        while (bottom >= top && !visible(bottom))
            --bottom;
        if (top <= bottom) {
            top = std::max(0, top - kMargin);
            bottom = std::min(s->h - 1, bottom + kMargin);
            kept += std::int64_t(bottom - top + 1) * (std::min(s->w, x0 + kBand) - x0);
        }
        rows.emplace_back(top, bottom);
    }
    // Worth the extra corners only when it spares a good part of the box.
    if (kept * 4 < std::int64_t(s->w) * s->h * 3) visibleRows_ = std::move(rows);
    return visibleRows_;
}

bool Texture::blank() const {
    const auto& rows = visibleRows();
    return !rows.empty() &&
           std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.first > r.second; });
}

SDL_Surface* Texture::premultipliedSurface() const {
    if (premultiplied_) return premultiplied_.get();
    SDL_Surface* s = surface_.get();
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
    if (opaque()) return s;
    premultiplied_ = newSurface(s->w, s->h);
    if (!premultiplied_) return nullptr;
    for (int y = 0; y < s->h; ++y) {
        const auto* from =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(premultiplied_->pixels) +
                                             y * premultiplied_->pitch);
        for (int x = 0; x < s->w; ++x)
            to[x] = (from[x] & 0xff000000u) | (scale2(from[x], from[x] >> 24) & 0xffffffu);
    }
    return premultiplied_.get();
}

int Texture::pixelWidth() const {
    return surface_ ? surface_->w : 0;
}
int Texture::pixelHeight() const {
    return surface_ ? surface_->h : 0;
}

namespace {
SDL_FRect toF(const SDL_Rect& r) {
    return {float(r.x), float(r.y), float(r.w), float(r.h)};
}

// The pixel box four vertices span.
SDL_Rect bounds(const SDL_Vertex (&v)[4]) {
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (const auto& p : v) {
        x0 = std::min(x0, p.position.x), x1 = std::max(x1, p.position.x);
        y0 = std::min(y0, p.position.y), y1 = std::max(y1, p.position.y);
    }
    return {static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
            static_cast<int>(std::ceil(x1 - x0)) + 1, static_cast<int>(std::ceil(y1 - y0)) + 1};
}
} // namespace

Renderer::Renderer(SDL_Renderer* sdl) : sdl_(sdl) {
    g_liveGeneration = ++g_lastGeneration;
    if (sdl_) SDL_GetRendererOutputSize(sdl_, &targetW_, &targetH_);
    SDL_RendererInfo info{};
    gl_ = sdl_ && SDL_GetRendererInfo(sdl_, &info) == 0 && info.name &&
          std::strncmp(info.name, "opengl", 6) == 0;
    // Mesa's software rasterisers: their threads wait for what is handed to them (see `handOver`).
    if (gl_ && SDL_GL_GetCurrentContext()) {
        using GetString = const unsigned char* (*)(unsigned);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const auto* name =
            getString ? reinterpret_cast<const char*>(getString(0x1F01 /* GL_RENDERER */)) : nullptr;
        if (name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe"))) {
            glFlush_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
            glTexImage2D_ = reinterpret_cast<TexImage>(SDL_GL_GetProcAddress("glTexImage2D"));
        }
    }
}

SDL_Texture* Renderer::softGlTexture(SDL_Surface* s) {
    // SDL asks GL for RGBA texels, which Mesa keeps in that order; its rasteriser copies and blends
    // rectangles on a fast path only from BGRA ones, the order of the screen. An unsized format with BGRA
    // data makes it keep the picture's own order.
    if (!glTexImage2D_ || s->format->format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (!t) return nullptr;
    if (SDL_GL_BindTexture(t, nullptr, nullptr) == 0) {
        glTexImage2D_(0x0DE1 /* GL_TEXTURE_2D */, 0, 0x1908 /* GL_RGBA */, s->w, s->h, 0,
                      0x80E1 /* GL_BGRA */, 0x8367 /* GL_UNSIGNED_INT_8_8_8_8_REV */, nullptr);
        SDL_GL_UnbindTexture(t);
    }
    if (SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    return t;
}

void Renderer::drawBox(SDL_Texture* t, const SDL_Rect* src, const SDL_Rect& dst, SDL_Color col) {
    if (glFlush_)
        copyRect(t, src, toF(dst), col);
    else if (t)
        SDL_RenderCopy(sdl_, t, src, &dst);
    else
        SDL_RenderFillRect(sdl_, &dst);
}

void Renderer::copyRect(SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color col, int flip) {
    // A software GL draws a box on its fast path only when both triangles turn the same way, which SDL's
    // own copies and fills do not give it.
    int tw = 1, th = 1;
    if (t) SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    const SDL_Rect s = src ? *src : SDL_Rect{0, 0, tw, th};
    float u0 = float(s.x) / tw, v0 = float(s.y) / th, u1 = float(s.x + s.w) / tw, v1 = float(s.y + s.h) / th;
    if (flip & SDL_FLIP_HORIZONTAL) std::swap(u0, u1);
    if (flip & SDL_FLIP_VERTICAL) std::swap(v0, v1);
    const float x0 = dst.x, y0 = dst.y, y1 = dst.y + dst.h;
    float x1 = dst.x + dst.w;
    // Texel for texel across, a hair narrower: Mesa steps through the texels in 16.16 fixed point and copies
    // whole rows only at a step of exactly one, which rounding of the plain box's step often misses.
    if (t && dst.w == float(s.w) && !(flip & SDL_FLIP_HORIZONTAL)) x1 -= dst.w * 4e-6f;
    const SDL_Vertex v[4] = {{{x0, y0}, col, {u0, v0}},
                             {{x1, y0}, col, {u1, v0}},
                             {{x1, y1}, col, {u1, v1}},
                             {{x0, y1}, col, {u0, v1}}};
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    if (t) {
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
    }
    SDL_RenderGeometry(sdl_, t, v, 4, idx, 6);
}

std::int64_t Renderer::onTarget(const SDL_Rect& r) const {
    const SDL_Rect whole{0, 0, targetW_, targetH_};
    SDL_Rect shown;
    return SDL_IntersectRect(&r, &whole, &shown) ? std::int64_t(shown.w) * shown.h : 0;
}

void Renderer::handOver(std::int64_t pixels) {
    // A software GL starts rasterising only what it is handed, at the latest when the frame is presented:
    // handing it each screenful as it goes lets its threads draw while the rest of the frame is sent. Not
    // on a GPU, where a tiling one would store and reload its tiles at each hand-over. A little under a
    // screen, so that a full-screen backdrop goes at once.
    if (!glFlush_ || !targets_.empty()) return;
    queuedPixels_ += pixels;
    if (queuedPixels_ < 0.9 * targetW_ * targetH_) return;
    SDL_RenderFlush(sdl_);
    glFlush_();
    queuedPixels_ = 0;
}

void Renderer::glModes(SDL_Texture* t, bool opaque, Uint8 a, bool exact) {
    if (!gl_) return;
    // An opaque picture at full alpha replaces what lies under it: a copy, cheaper than a blend in a
    // software GL. Drawn texel for texel it is sampled nearest, which is what linear gives there anyway.
    if (opaque && a == 255 && blend_ == BlendMode::Normal) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    const SDL_ScaleMode want = exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    SDL_ScaleMode now = SDL_ScaleModeLinear;
    SDL_GetTextureScaleMode(t, &now);
    if (now == want) return;
    SDL_RenderFlush(sdl_); // SDL changes the texture at once, under draws it may still hold queued
    SDL_SetTextureScaleMode(t, want);
}

Renderer::~Renderer() {
    g_liveGeneration = 0;
}

std::uint64_t Renderer::liveGeneration() {
    return g_liveGeneration;
}

namespace {
// Calls `draw` with the parts of `visible` (target pixels of `dst`, over which the `sr` texels of `tex` are
// stretched) where the picture may show: the columns and rows its transparent bands would fill are left
// out. The parts never overlap, so that nothing is blended twice. Returns the pixels the parts hold.
template <class Draw>
std::int64_t visibleParts(const Texture& tex, const SDL_Rect& sr, const SDL_Rect& dst,
                          const SDL_Rect& visible, Draw&& draw) {
    const auto& bands = tex.visibleRows();
    if (bands.empty()) {
        draw(visible);
        return std::int64_t(visible.w) * visible.h;
    }
    const double kx = double(dst.w) / sr.w, ky = double(dst.h) / sr.h;
    const int b0 = sr.x / Texture::kBand;
    const int b1 = std::min(int(bands.size()) - 1, (sr.x + sr.w - 1) / Texture::kBand);
    const int vx1 = visible.x + visible.w, vy1 = visible.y + visible.h;
    // A column belongs to the band its centre samples: its two texels are then within a texel of the band,
    // inside the band's margin.
    auto column = [&](int b) {
        if (b <= b0) return visible.x;
        if (b > b1) return vx1;
        const double at = (b * Texture::kBand - sr.x) * kx - 0.5;
        return std::clamp(dst.x + static_cast<int>(std::ceil(at)), visible.x, vx1);
    };
    std::int64_t drawn = 0;
    for (int b = b0; b <= b1; ++b) {
        const auto [top, bottom] = bands[static_cast<std::size_t>(b)];
        if (top > bottom) continue;
        const int x0 = column(b), x1 = column(b + 1);
        // Rows whose two texels may reach the band's visible rows, a row to spare either way.
        const int y0 =
            std::max(visible.y, dst.y + static_cast<int>(std::floor((top - sr.y - 0.5) * ky - 0.5)));
        const int y1 =
            std::min(vy1, dst.y + static_cast<int>(std::ceil((bottom - sr.y + 1.5) * ky - 0.5)) + 1);
        if (x0 >= x1 || y0 >= y1) continue;
        draw(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
        drawn += std::int64_t(x1 - x0) * (y1 - y0);
    }
    return drawn;
}
} // namespace

void Renderer::beginFrame(int w, int h) {
    queuedPixels_ = 0;
    targetW_ = w;
    targetH_ = h;
    stats_ = {};
    ++frame_;
    copyBudget_ = kCopyBudget;
    // Grey copies last longer than turned and scaled ones: a still ghost draws none until it moves again.
    for (auto it = greyCopies_.begin(); it != greyCopies_.end();)
        it = it->second.lastFrame + 600 < frame_ ? greyCopies_.erase(it) : std::next(it);
    // Turned and scaled pictures not drawn in the last frame are dropped.
    for (auto it = rotated_.begin(); it != rotated_.end();)
        it = it->second.lastFrame + 2 < frame_ ? rotated_.erase(it) : std::next(it);
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (it->second.lastFrame + 2 < frame_) {
            if (it->second.copy) scaledPixels_ -= std::int64_t(it->first.dw) * it->first.dh;
            it = scaled_.erase(it);
        } else {
            ++it;
        }
    }
}

Texture* Renderer::scaledCopy(Texture& tex, const SDL_Rect& src, int dw, int dh) {
    // Far beyond what a screen shows at once: sampled straight into the screen instead of kept.
    constexpr std::int64_t kMaxPixels = 24LL << 20;
    if (dw <= 0 || dh <= 0 || dw > 8192 || dh > 8192) return nullptr;
    ScaledKey key{tex.id(), src.x, src.y, src.w, src.h, dw, dh};
    auto [it, fresh] = scaled_.try_emplace(key);
    Scaled& e = it->second;
    if (fresh) e.firstFrame = frame_;
    const bool steady = e.firstFrame < frame_ && e.lastFrame + 1 >= frame_;
    e.lastFrame = frame_;
    if (e.copy) return e.copy.get();
    // A size is kept once it has been drawn in two frames running (a zoom passes through most sizes in a
    // frame or two) and while the frame's budget for new copies lasts; until then the picture is sampled
    // straight into the screen, so a zoom never makes every copy anew in one frame.
    const std::int64_t px = std::int64_t(dw) * dh;
    if (!steady || scaledPixels_ + px > kMaxPixels || (px > copyBudget_ && copyBudget_ < kCopyBudget))
        return nullptr;
    const SDL_Surface* pm = tex.premultipliedSurface();
    SurfacePtr out = pm ? newSurface(dw, dh) : nullptr;
    if (!out) return nullptr;
    const SDL_Rect box{0, 0, dw, dh};
    visibleParts(tex, src, box, box,
                 [&](const SDL_Rect& part) { blendScaled(pm, src, out.get(), box, part, 255, {}, true); });
    if (!tex.opaque()) unpremultiply(out.get());
    copyBudget_ -= px;
    scaledPixels_ += px;
    ++stats_.scaled;
    stats_.scaledPixels += px;
    e.copy = std::make_unique<Texture>(std::move(out), "scaled");
    return e.copy.get();
}

bool Renderer::blendDirect(Texture& tex, const SDL_Rect& sr, const SDL_Rect& dst, Uint32 k,
                           const Color& tint) {
    SDL_Rect clip{0, 0, screenSurface_->w, screenSurface_->h};
    if (SDL_RenderIsClipEnabled(sdl_)) {
        SDL_Rect c;
        SDL_RenderGetClipRect(sdl_, &c);
        if (!SDL_IntersectRect(&clip, &c, &clip)) return true;
    }
    SDL_Rect visible;
    if (!SDL_IntersectRect(&dst, &clip, &visible)) return true;
    const Texture* shown = &tex; // whose texels are copied 1:1
    SDL_Rect fromRect = sr;
    const SDL_Surface* pm = nullptr;
    if (dst.w != sr.w || dst.h != sr.h) {
        shown = scaledCopy(tex, sr, dst.w, dst.h);
        fromRect = {0, 0, dst.w, dst.h};
        if (!shown && !(pm = tex.premultipliedSurface())) return false;
    }
    SDL_Surface* from = shown ? shown->surface() : nullptr;
    if (recording_) recordCopy(sdlTexture(tex), &sr, dst, 0, 0, tint, static_cast<std::uint8_t>(k));
    SDL_RenderFlush(sdl_); // what SDL queued so far lies underneath
    const bool plain = toByte(tint.r) == 255 && toByte(tint.g) == 255 && toByte(tint.b) == 255;
    if (pm) {
        // Sampled straight into the screen, only where it shows.
        const bool store = plain && k == 255 && tex.opaque();
        const std::int64_t sampled = visibleParts(tex, sr, dst, visible, [&](const SDL_Rect& part) {
            blendScaled(pm, sr, screenSurface_, dst, part, k, tint, store);
        });
        stats_.sampledPixels += sampled;
        stats_.trimmedPixels += std::int64_t(visible.w) * visible.h - sampled;
        ++stats_.drawn;
        return true;
    }
    if (plain && k == 255 && tex.opaque() && blend_ == BlendMode::Normal) {
        // Nothing shows through an opaque picture: a plain copy.
        SDL_Rect part{fromRect.x + visible.x - dst.x, fromRect.y + visible.y - dst.y, visible.w, visible.h};
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        const bool ok = SDL_BlitSurface(from, &part, screenSurface_, &visible) == 0;
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_BLEND);
        if (ok) {
            ++stats_.drawn;
            return true;
        }
    }
    const std::int64_t blended = visibleParts(*shown, fromRect, dst, visible, [&](const SDL_Rect& part) {
        blendUnscaled(from, fromRect, screenSurface_, dst.x, dst.y, part, k, tint);
    });
    stats_.trimmedPixels += std::int64_t(visible.w) * visible.h - blended;
    ++stats_.drawn;
    return true;
}

Texture* Renderer::greyCopy(Texture& tex) {
    Grey& g = greyCopies_[tex.id()];
    g.lastFrame = frame_;
    if (g.copy) return g.copy.get();
    SDL_Surface* s = tex.surface();
    if (!s) return nullptr;
    SurfacePtr out(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!out) return nullptr;
    applyFilter(out.get(), Filter::greyscale(), 1);
    g.copy = std::make_unique<Texture>(std::move(out), tex.key() + " (grey)");
    return g.copy.get();
}

SDL_Texture* Renderer::sdlTexture(Texture& tex) {
    if (!tex.surface_) return nullptr;
    SDL_Texture* t = tex.handle_.get();
    if (t && !tex.dirty_) return t;
    if (t && tex.dirty_) {
        // Same size: upload in place instead of making a new texture.
        int w = 0, h = 0;
        Uint32 fmt = 0;
        SDL_QueryTexture(t, &fmt, nullptr, &w, &h);
        if (w == tex.surface_->w && h == tex.surface_->h && fmt == tex.surface_->format->format &&
            SDL_UpdateTexture(t, nullptr, tex.surface_->pixels, tex.surface_->pitch) == 0) {
            tex.dirty_ = false;
            return t;
        }
    }
    t = softGlTexture(tex.surface_.get());
    if (!t) t = SDL_CreateTextureFromSurface(sdl_, tex.surface_.get());
    if (!t) {
        // A picture past the renderer's largest texture would otherwise just stay blank.
        if (!tex.uploadFailed_)
            logWarning("Display", "cannot draw the picture " + (tex.key_.empty() ? "(unnamed)" : tex.key_) +
                                      " of " + std::to_string(tex.surface_->w) + " x " +
                                      std::to_string(tex.surface_->h) + " pixels: " + SDL_GetError());
        tex.uploadFailed_ = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    tex.handle_.reset(t);
    tex.dirty_ = false;
    return t;
}

bool Renderer::offTarget(double x, double y, double w, double h, const Affine& m) const {
    if (!std::isfinite(m.a + m.b + m.c + m.d + m.tx + m.ty + x + y + w + h)) return true;
    double xs[4], ys[4];
    m.apply(x, y, xs[0], ys[0]);
    m.apply(x + w, y, xs[1], ys[1]);
    m.apply(x + w, y + h, xs[2], ys[2]);
    m.apply(x, y + h, xs[3], ys[3]);
    double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return x1 <= 0 || y1 <= 0 || x0 >= targetW_ || y0 >= targetH_;
}

void Renderer::drawTexture(Texture& tex, const SDL_Rect* src, double x, double y, double w, double h,
                           const Affine& world, double alpha, const Color& tint) {
    if (grey_) {
        if (Texture* g = greyCopy(tex)) {
            grey_ = false;
            drawTexture(*g, src, x, y, w, h, world, alpha, tint);
            grey_ = true;
        }
        return;
    }
    SDL_Rect inside;
    if (src) {
        // A frame reaching past its picture (a sheet described larger than its image) shows only the
        // part that exists, where it would have stood.
        SDL_Rect whole{0, 0, tex.pixelWidth(), tex.pixelHeight()};
        if (!SDL_IntersectRect(src, &whole, &inside)) return;
        if (!SDL_RectEquals(src, &inside)) {
            double kx = w / src->w, ky = h / src->h;
            x += (inside.x - src->x) * kx;
            y += (inside.y - src->y) * ky;
            w = inside.w * kx;
            h = inside.h * ky;
        }
        src = &inside;
    }
    // Off the screen, or nothing of it shows (a terrain tile above the ground): nothing to upload or draw.
    if (offTarget(x, y, w, h, world) || (blend_ != BlendMode::Multiply && tex.blank())) {
        ++stats_.skipped;
        return;
    }
    // Turned or skewed pictures on the headless screen: our own sampler writes straight into the target,
    // several times faster than the software renderer's rotate-then-blit.
    bool turned = !(world.b == 0 && world.c == 0 && world.a > 0 && world.d > 0);
    bool direct = screenSurface_ && targets_.empty() && tex.surface() && blend_ == BlendMode::Normal;
    if (turned && direct) {
        if (blitAffine(tex, src, x, y, w, h, world, alpha, tint)) return;
    }
    if (!turned && direct && tex.surface()->format->format == SDL_PIXELFORMAT_ARGB8888) {
        // Straight into the headless screen, at its own size or from a copy kept at the drawn size; whole-
        // pixel placement, as SDL would place it.
        SDL_Rect sr = src ? *src : SDL_Rect{0, 0, tex.pixelWidth(), tex.pixelHeight()};
        double x0 = world.a * x + world.tx, y0 = world.d * y + world.ty;
        int dx = static_cast<int>(std::lround(x0)), dy = static_cast<int>(std::lround(y0));
        int dw = static_cast<int>(std::lround(x0 + world.a * w)) - dx,
            dh = static_cast<int>(std::lround(y0 + world.d * h)) - dy;
        Uint32 k = toByte(alpha * tint.a);
        if (k == 0 || dw <= 0 || dh <= 0) return;
        if (blendDirect(tex, sr, {dx, dy, dw, dh}, k, tint)) return;
    }
    SDL_Texture* t = sdlTexture(tex);
    if (!t) return;
    // On GL a picture's transparent margins cost as much as what shows: they are left out.
    if (gl_ && blend_ == BlendMode::Normal && !tex.visibleRows().empty()) trim_ = &tex.visibleRows();
    drawSdlTexture(t, tex.pixelWidth(), tex.pixelHeight(), src, x, y, w, h, world, alpha, tint,
                   gl_ && tex.opaque());
    trim_ = nullptr;
}

bool Renderer::blitAffine(Texture& tex, const SDL_Rect* srcRect, double x, double y, double w, double h,
                          const Affine& m, double alpha, const Color& tint) {
    SDL_Surface* s = tex.surface();
    SDL_Surface* d = screenSurface_;
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888 || d->format->BytesPerPixel != 4) return false;
    SDL_Rect sr = srcRect ? *srcRect : SDL_Rect{0, 0, s->w, s->h};
    SDL_Rect whole{0, 0, s->w, s->h};
    if (!SDL_IntersectRect(&sr, &whole, &sr) || w == 0 || h == 0) return true;
    Uint32 k = toByte(alpha * tint.a);
    if (k == 0) return true;
    // Benchmarks replay what SDL alone would have drawn: the rotated copy of the same picture.
    if (recording_) {
        DrawCall c;
        c.texture = sdlTexture(tex);
        c.hasSrc = srcRect != nullptr;
        if (srcRect) c.src = *srcRect;
        double sx = std::hypot(m.a * w, m.b * w), ang = std::atan2(m.b, m.a);
        double sy = -m.c * h * std::sin(ang) + m.d * h * std::cos(ang);
        double cxs, cys;
        m.apply(x + w / 2, y + h / 2, cxs, cys);
        c.dst = {float(cxs - sx / 2), float(cys - std::abs(sy) / 2), float(sx), float(std::abs(sy))};
        c.angle = ang * 180 / M_PI;
        c.flip = sy < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
        c.r = toByte(tint.r), c.g = toByte(tint.g), c.b = toByte(tint.b), c.a = static_cast<std::uint8_t>(k);
        recording_->push_back(c);
    }
    SDL_Rect clip{0, 0, d->w, d->h};
    if (SDL_RenderIsClipEnabled(sdl_)) {
        SDL_Rect c;
        SDL_RenderGetClipRect(sdl_, &c);
        if (!SDL_IntersectRect(&clip, &c, &clip)) return true;
    }
    // A picture drawn with the same turn and scale as in the previous frame is kept turned, so that a
    // still scene costs plain blits; only its position may change (to whole pixels).
    RotatedKey key{tex.id(),
                   sr.x,
                   sr.y,
                   sr.w,
                   sr.h,
                   std::lround(m.a * w * 64),
                   std::lround(m.b * w * 64),
                   std::lround(m.c * h * 64),
                   std::lround(m.d * h * 64)};
    // Positions are compared by where the box's corner lands, so two draws of one picture at different
    // local offsets (an embossed text's copies) each land in their own place.
    double cornerX, cornerY;
    m.apply(x, y, cornerX, cornerY);
    Rotated& e = rotated_[key];
    bool seenBefore = e.lastFrame + 1 >= frame_ && e.lastFrame != 0;
    e.lastFrame = frame_;
    if (!e.texture && seenBefore) {
        // Draw it once, turned, into a transparent picture of its screen box.
        double xs[4], ys[4];
        m.apply(x, y, xs[0], ys[0]);
        m.apply(x + w, y, xs[1], ys[1]);
        m.apply(x + w, y + h, xs[2], ys[2]);
        m.apply(x, y + h, xs[3], ys[3]);
        int ox = static_cast<int>(std::floor(*std::min_element(xs, xs + 4))) - 1;
        int oy = static_cast<int>(std::floor(*std::min_element(ys, ys + 4))) - 1;
        int bw = static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))) + 1 - ox;
        int bh = static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))) + 1 - oy;
        if (bw > 0 && bh > 0 && bw <= 4096 && bh <= 4096) {
            SurfacePtr out = newSurface(bw, bh);
            Affine shifted = m;
            shifted.tx -= ox;
            shifted.ty -= oy;
            if (out) {
                sampleAffine(s, sr, x, y, w, h, shifted, out.get(), {0, 0, bw, bh}, true, 255, 255, 255, 255);
                e.texture = std::make_shared<Texture>(std::move(out), "turned");
                e.originX = ox;
                e.originY = oy;
                e.tx = cornerX;
                e.ty = cornerY;
            }
        }
    }
    SDL_RenderFlush(sdl_); // what SDL queued so far lies underneath
    if (e.texture) {
        SDL_Surface* turned = e.texture->surface();
        const SDL_Rect all{0, 0, turned->w, turned->h};
        const SDL_Rect at{e.originX + static_cast<int>(std::lround(cornerX - e.tx)),
                          e.originY + static_cast<int>(std::lround(cornerY - e.ty)), turned->w, turned->h};
        SDL_Rect visible;
        if (SDL_IntersectRect(&at, &clip, &visible)) {
            // A turned box's corners are bare: only where the picture lies is blended.
            const std::int64_t blended =
                visibleParts(*e.texture, all, at, visible, [&](const SDL_Rect& part) {
                    blendUnscaled(turned, all, d, at.x, at.y, part, k, tint);
                });
            stats_.trimmedPixels += std::int64_t(visible.w) * visible.h - blended;
        }
        ++stats_.drawn;
        return true;
    }
    Uint32 tr = toByte(tint.r) * k / 255, tg = toByte(tint.g) * k / 255, tb = toByte(tint.b) * k / 255;
    if (sampleAffine(s, sr, x, y, w, h, m, d, clip, false, k, tr, tg, tb, tex.premultipliedSurface()))
        ++stats_.drawn;
    return true;
}

void Renderer::drawSdlTexture(SDL_Texture* t, int texW, int texH, const SDL_Rect* src, double x, double y,
                              double w, double h, const Affine& m, double alpha, const Color& tint,
                              bool opaque) {
    if (!t || w == 0 || h == 0) return;
    greyMissed_ = greyMissed_ || grey_; // a texture of the caller's own cannot be greyed here
    Uint8 a = toByte(alpha * tint.a);
    if (a == 0) return;
    SDL_SetTextureBlendMode(t, premultiplied_ ? premultipliedBlend() : sdlBlend(blend_));
    SDL_SetTextureAlphaMod(t, a);
    SDL_SetTextureColorMod(t, toByte(tint.r), toByte(tint.g), toByte(tint.b));
    ++stats_.drawn;
    // Axis-aligned and unflipped: a plain copy onto whole pixels, so edges land where they are expected.
    if (m.b == 0 && m.c == 0 && m.a * w > 0 && m.d * h > 0) {
        double x0 = m.a * x + m.tx, y0 = m.d * y + m.ty;
        double x1 = x0 + m.a * w, y1 = y0 + m.d * h;
        SDL_Rect dst{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
        dst.w = static_cast<int>(std::lround(x1)) - dst.x;
        dst.h = static_cast<int>(std::lround(y1)) - dst.y;
        if (dst.w > 0 && dst.h > 0) {
            glModes(t, opaque, a, dst.w == (src ? src->w : texW) && dst.h == (src ? src->h : texH));
            if (!trim_ ||
                !drawTrimmed(t, texW, texH, src ? *src : SDL_Rect{0, 0, texW, texH}, dst, tint, a)) {
                drawBox(t, src, dst, {toByte(tint.r), toByte(tint.g), toByte(tint.b), a});
                handOver(onTarget(dst));
            }
            if (recording_) recordCopy(t, src, dst, 0, 0, tint, a);
        }
        return;
    }
    // Rotation, scale and flips: decompose into what SDL_RenderCopyEx draws.
    double ax = m.a * w, bx = m.b * w; // the box's x edge on screen
    double cy = m.c * h, dy = m.d * h; // its y edge
    double sx = std::hypot(ax, bx);
    double angle = std::atan2(bx, ax);
    double cs = std::cos(angle), sn = std::sin(angle);
    double shear = cy * cs + dy * sn;
    double sy = -cy * sn + dy * cs;
    double cxs, cys;
    m.apply(x + w / 2, y + h / 2, cxs, cys);
    if (std::abs(shear) > 1e-6 * std::max(1.0, std::abs(sy))) {
        // A skewed box (a rotated child of a stretched group): two textured triangles.
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        if (src && texW > 0 && texH > 0) {
            u0 = static_cast<float>(src->x) / texW;
            v0 = static_cast<float>(src->y) / texH;
            u1 = static_cast<float>(src->x + src->w) / texW;
            v1 = static_cast<float>(src->y + src->h) / texH;
        }
        SDL_Color col{toByte(tint.r), toByte(tint.g), toByte(tint.b), a};
        SDL_Vertex v[4];
        double px, py;
        const double lx[4] = {x, x + w, x + w, x}, ly[4] = {y, y, y + h, y + h};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            m.apply(lx[i], ly[i], px, py);
            v[i] = {{static_cast<float>(px), static_cast<float>(py)}, col, {us[i], vs[i]}};
        }
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        glModes(t, opaque, a, false);
        SDL_RenderGeometry(sdl_, t, v, 4, idx, 6);
        handOver(onTarget(bounds(v)));
        return;
    }
    int flip = SDL_FLIP_NONE;
    if (sy < 0) {
        // Prefer the smaller turn: a mirrored box turned by more than 90 degrees is the other mirror.
        if (std::abs(angle) > M_PI / 2) {
            angle += angle > 0 ? -M_PI : M_PI;
            flip = SDL_FLIP_HORIZONTAL;
        } else {
            flip = SDL_FLIP_VERTICAL;
        }
        sy = -sy;
    }
    double deg = angle * 180.0 / M_PI;
    if (std::abs(deg) < 1e-9 && flip == SDL_FLIP_NONE) deg = 0;
    SDL_FRect dst{static_cast<float>(cxs - sx / 2), static_cast<float>(cys - sy / 2), static_cast<float>(sx),
                  static_cast<float>(sy)};
    glModes(t, opaque, a, false);
    if (glFlush_ && deg == 0)
        copyRect(t, src, dst, {toByte(tint.r), toByte(tint.g), toByte(tint.b), a}, flip);
    else
        SDL_RenderCopyExF(sdl_, t, src, &dst, deg, nullptr, static_cast<SDL_RendererFlip>(flip));
    const int reach = static_cast<int>(std::ceil(std::hypot(sx, sy))) + 1; // the turned box's widest span
    handOver(onTarget({static_cast<int>(std::floor(cxs)) - reach / 2,
                       static_cast<int>(std::floor(cys)) - reach / 2, reach, reach}));
    if (recording_) {
        DrawCall c{t, src != nullptr, src ? *src : SDL_Rect{0, 0, 0, 0}, dst, deg, flip};
        c.r = toByte(tint.r), c.g = toByte(tint.g), c.b = toByte(tint.b), c.a = a;
        recording_->push_back(c);
    }
}

bool Renderer::drawPremultiplied(SDL_Texture* t, int texW, int texH, double x, double y, double w, double h,
                                 const Affine& world, double alpha) {
    if (!gl_ || blend_ != BlendMode::Normal) return false;
    if (SDL_SetTextureBlendMode(t, premultipliedBlend()) != 0) return false;
    // Fading premultiplied colours scales them as much as their alpha.
    premultiplied_ = true;
    drawSdlTexture(t, texW, texH, nullptr, x, y, w, h, world, alpha, {alpha, alpha, alpha, 1});
    premultiplied_ = false;
    return true;
}

bool Renderer::drawTrimmed(SDL_Texture* t, int texW, int texH, const SDL_Rect& src, const SDL_Rect& dst,
                           const Color& tint, Uint8 a) {
    // Only the bands of columns that hold visible texels, each from its first visible row to its last, as
    // one list of quads: GL then never blends pixels a picture leaves unchanged, nor ones off the target.
    const auto& rows = *trim_;
    const double kx = double(dst.w) / src.w, ky = double(dst.h) / src.h;
    trimVertices_.clear();
    trimIndices_.clear();
    const SDL_Color col{toByte(tint.r), toByte(tint.g), toByte(tint.b), a};
    std::int64_t kept = 0;
    for (std::size_t b = 0; b < rows.size(); ++b) {
        const auto [top, bottom] = rows[b];
        const int u0 = std::max(static_cast<int>(b) * Texture::kBand, src.x),
                  u1 = std::min({(static_cast<int>(b) + 1) * Texture::kBand, src.x + src.w, texW});
        const int v0 = std::max(top, src.y), v1 = std::min(bottom + 1, src.y + src.h);
        if (top > bottom || u0 >= u1 || v0 >= v1) continue;
        const float x0 = static_cast<float>(dst.x + (u0 - src.x) * kx),
                    x1 = static_cast<float>(dst.x + (u1 - src.x) * kx);
        const float y0 = static_cast<float>(dst.y + (v0 - src.y) * ky),
                    y1 = static_cast<float>(dst.y + (v1 - src.y) * ky);
        if (x1 <= 0 || y1 <= 0 || x0 >= targetW_ || y0 >= targetH_) continue;
        const float s0 = static_cast<float>(u0) / texW, s1 = static_cast<float>(u1) / texW;
        const float t0 = static_cast<float>(v0) / texH, t1 = static_cast<float>(v1) / texH;
        const int first = static_cast<int>(trimVertices_.size());
        trimVertices_.push_back({{x0, y0}, col, {s0, t0}});
        trimVertices_.push_back({{x1, y0}, col, {s1, t0}});
        trimVertices_.push_back({{x1, y1}, col, {s1, t1}});
        trimVertices_.push_back({{x0, y1}, col, {s0, t1}});
        for (int i : {0, 1, 2, 0, 2, 3})
            trimIndices_.push_back(first + i);
        kept += std::int64_t(std::lround((x1 - x0) * (y1 - y0)));
    }
    stats_.trimmedPixels += std::max<std::int64_t>(0, std::int64_t(dst.w) * dst.h - kept);
    if (trimVertices_.empty()) return true;
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    if (SDL_RenderGeometry(sdl_, t, trimVertices_.data(), static_cast<int>(trimVertices_.size()),
                           trimIndices_.data(), static_cast<int>(trimIndices_.size())) != 0)
        return false;
    handOver(kept);
    return true;
}

void Renderer::recordCopy(SDL_Texture* t, const SDL_Rect* src, const SDL_Rect& dst, double angle, int flip,
                          const Color& tint, std::uint8_t a) {
    DrawCall c{t,
               src != nullptr,
               src ? *src : SDL_Rect{0, 0, 0, 0},
               {float(dst.x), float(dst.y), float(dst.w), float(dst.h)},
               angle,
               flip};
    c.r = toByte(tint.r), c.g = toByte(tint.g), c.b = toByte(tint.b), c.a = a;
    recording_->push_back(c);
}

void Renderer::fillBox(double x, double y, double w, double h, const Affine& m, const Color& colour,
                       double alpha) {
    Color c = colour;
    if (grey_) {
        const double grey = luma(c.r, c.g, c.b);
        c = {grey, grey, grey, c.a};
    }
    Uint8 a = toByte(alpha * c.a);
    if (a == 0) return;
    if (offTarget(x, y, w, h, m)) {
        ++stats_.skipped;
        return;
    }
    ++stats_.drawn;
    SDL_SetRenderDrawBlendMode(sdl_, sdlBlend(blend_));
    SDL_SetRenderDrawColor(sdl_, toByte(c.r), toByte(c.g), toByte(c.b), a);
    if (m.b == 0 && m.c == 0) {
        double xa = m.a * x + m.tx, xb = m.a * (x + w) + m.tx;
        double ya = m.d * y + m.ty, yb = m.d * (y + h) + m.ty;
        SDL_Rect r{static_cast<int>(std::lround(std::min(xa, xb))),
                   static_cast<int>(std::lround(std::min(ya, yb))), 0, 0};
        r.w = static_cast<int>(std::lround(std::max(xa, xb))) - r.x;
        r.h = static_cast<int>(std::lround(std::max(ya, yb))) - r.y;
        if (r.w > 0 && r.h > 0) {
            drawBox(nullptr, nullptr, r, {toByte(c.r), toByte(c.g), toByte(c.b), a});
            if (recording_) recordCopy(nullptr, nullptr, r, 0, 0, c, a);
            handOver(onTarget(r));
        }
        return;
    }
    SDL_Color col{toByte(c.r), toByte(c.g), toByte(c.b), a};
    SDL_Vertex v[4];
    const double lx[4] = {x, x + w, x + w, x}, ly[4] = {y, y, y + h, y + h};
    for (int i = 0; i < 4; ++i) {
        double px, py;
        m.apply(lx[i], ly[i], px, py);
        v[i] = {{static_cast<float>(px), static_cast<float>(py)}, col, {0, 0}};
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(sdl_, nullptr, v, 4, idx, 6);
    handOver(onTarget(bounds(v)));
}

void Renderer::tileBox(Texture& tex, double x, double y, double w, double h, double copyW, double copyH,
                       double originX, double originY, const Affine& m, double alpha, const Color& tint) {
    if (copyW <= 0 || copyH <= 0 || w <= 0 || h <= 0) return;
    if (grey_) {
        if (Texture* g = greyCopy(tex)) {
            grey_ = false;
            tileBox(*g, x, y, w, h, copyW, copyH, originX, originY, m, alpha, tint);
            grey_ = true;
        }
        return;
    }
    if (offTarget(x, y, w, h, m)) {
        ++stats_.skipped;
        return;
    }
    const bool direct = screenSurface_ && targets_.empty() && tex.surface() && blend_ == BlendMode::Normal &&
                        tex.surface()->format->format == SDL_PIXELFORMAT_ARGB8888 && m.a > 0 && m.d > 0;
    SDL_Texture* t = direct && !recording_ ? nullptr : sdlTexture(tex);
    if (!t && !direct) return;
    double bx0 = m.a * x + m.tx, bx1 = m.a * (x + w) + m.tx;
    double by0 = m.d * y + m.ty, by1 = m.d * (y + h) + m.ty;
    SDL_Rect clip{static_cast<int>(std::lround(std::min(bx0, bx1))),
                  static_cast<int>(std::lround(std::min(by0, by1))), 0, 0};
    clip.w = static_cast<int>(std::lround(std::max(bx0, bx1))) - clip.x;
    clip.h = static_cast<int>(std::lround(std::max(by0, by1))) - clip.y;
    SDL_Rect visible{0, 0, targetW_, targetH_};
    if (!SDL_IntersectRect(&clip, &visible, &clip)) return;
    SDL_Rect oldClip;
    bool hadClip = SDL_RenderIsClipEnabled(sdl_);
    SDL_RenderGetClipRect(sdl_, &oldClip);
    if (hadClip && !SDL_IntersectRect(&clip, &oldClip, &clip)) return;
    SDL_RenderSetClipRect(sdl_, &clip);
    // Whole copies from the first one that reaches the clip, each snapped to whole pixels edge to edge.
    double pw = std::abs(m.a * copyW), ph = std::abs(m.d * copyH);
    double ox = m.a * originX + m.tx, oy = m.d * originY + m.ty;
    double i0 = std::floor((clip.x - ox) / pw), j0 = std::floor((clip.y - oy) / ph);
    const Uint32 k = toByte(alpha * tint.a);
    if (t) {
        SDL_SetTextureBlendMode(t, sdlBlend(blend_));
        SDL_SetTextureAlphaMod(t, k);
        SDL_SetTextureColorMod(t, toByte(tint.r), toByte(tint.g), toByte(tint.b));
    }
    const SDL_Rect whole{0, 0, tex.pixelWidth(), tex.pixelHeight()};
    for (double j = j0; oy + j * ph < clip.y + clip.h; ++j) {
        int ty0 = static_cast<int>(std::lround(oy + j * ph)),
            ty1 = static_cast<int>(std::lround(oy + (j + 1) * ph));
        for (double i = i0; ox + i * pw < clip.x + clip.w; ++i) {
            int tx0 = static_cast<int>(std::lround(ox + i * pw));
            int tx1 = static_cast<int>(std::lround(ox + (i + 1) * pw));
            SDL_Rect dst{tx0, ty0, tx1 - tx0, ty1 - ty0};
            if (dst.w > 0 && dst.h > 0 && k > 0) {
                if (direct && blendDirect(tex, whole, dst, k, tint)) continue;
                if (!t) t = sdlTexture(tex);
                if (!t) continue;
                SDL_Texture* from = t;
                bool exact = dst.w == tex.pixelWidth() && dst.h == tex.pixelHeight();
                if (gl_ && !exact && tex.surface()) {
                    // Repeated copies hold their size: drawn from a copy made at it, texel for texel, which a
                    // software GL samples far faster than a stretched picture.
                    if (Texture* copy = scaledCopy(tex, whole, dst.w, dst.h)) {
                        if (SDL_Texture* c = sdlTexture(*copy)) from = c, exact = true;
                    }
                }
                SDL_SetTextureBlendMode(from, sdlBlend(blend_));
                SDL_SetTextureAlphaMod(from, static_cast<Uint8>(k));
                SDL_SetTextureColorMod(from, toByte(tint.r), toByte(tint.g), toByte(tint.b));
                glModes(from, tex.opaque(), static_cast<Uint8>(k), exact);
                drawBox(from, nullptr, dst,
                        {toByte(tint.r), toByte(tint.g), toByte(tint.b), static_cast<Uint8>(k)});
                if (recording_) recordCopy(from, nullptr, dst, 0, 0, tint, k);
                SDL_Rect shown;
                if (SDL_IntersectRect(&dst, &clip, &shown)) handOver(onTarget(shown));
            }
            ++stats_.drawn;
        }
    }
    if (hadClip)
        SDL_RenderSetClipRect(sdl_, &oldClip);
    else
        SDL_RenderSetClipRect(sdl_, nullptr);
}

void Renderer::pushTarget(SDL_Texture* t, int w, int h) {
    targets_.push_back({SDL_GetRenderTarget(sdl_), targetW_, targetH_});
    SDL_SetRenderTarget(sdl_, t);
    targetW_ = w;
    targetH_ = h;
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
    SDL_RenderClear(sdl_);
}

void Renderer::popTarget() {
    if (targets_.empty()) return;
    Saved s = targets_.back();
    targets_.pop_back();
    SDL_SetRenderTarget(sdl_, s.target);
    targetW_ = s.w;
    targetH_ = s.h;
}

} // namespace platform
