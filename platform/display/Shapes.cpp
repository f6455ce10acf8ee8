#include "platform/display/Shapes.hpp"

#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"

#include <SDL.h>
#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform {

namespace {

// Past this many pixels a side the raster is drawn coarser and stretched.
constexpr double kMaxRasterSide = 4096;
// Past this many pixels a shape is drawn in tiles of this side, only around the part in view.
constexpr double kMaxWholeArea = 2048.0 * 2048.0;
constexpr double kTileSide = 256;
// Tiles made again at a new scale, or ahead of the scroll, in one frame by all shapes together.
constexpr int kTilesPerFrame = 3;
// How far past the screen's edges, in target pixels, tiles are made ahead of the scroll: less than a
// tile, so what is made ahead lies next to what is kept.
constexpr double kAheadMargin = 160;

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// Cairo wants premultiplied pixels; our surfaces hold straight alpha.
CairoSurfacePtr toCairo(SDL_Surface* s) {
    CairoSurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s->w, s->h));
    cairo_surface_flush(out.get());
    auto* dst = cairo_image_surface_get_data(out.get());
    int dstride = cairo_image_surface_get_stride(out.get());
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        auto* drow = reinterpret_cast<Uint32*>(dst + y * dstride);
        for (int x = 0; x < s->w; ++x) {
            Uint32 p = srow[x];
            Uint32 a = p >> 24;
            Uint32 r = ((p >> 16) & 255) * a / 255, g = ((p >> 8) & 255) * a / 255, b = (p & 255) * a / 255;
            drow[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    SDL_UnlockSurface(s);
    cairo_surface_mark_dirty(out.get());
    return out;
}

// The rasteriser's pixels as they are (premultiplied, the same layout as ours).
SurfacePtr premultipliedCopy(cairo_surface_t* cs) {
    const int w = cairo_image_surface_get_width(cs), h = cairo_image_surface_get_height(cs);
    SurfacePtr s = newSurface(w, h);
    const auto* src = cairo_image_surface_get_data(cs);
    if (!s || !src) return nullptr;
    const int stride = cairo_image_surface_get_stride(cs);
    for (int y = 0; y < h; ++y)
        std::copy_n(src + y * stride, w * 4, static_cast<Uint8*>(s->pixels) + y * s->pitch);
    return s;
}

// Half the size, each pixel the mean of four (premultiplied, so plain averages are right).
CairoSurfacePtr halve(cairo_surface_t* from) {
    cairo_surface_flush(from);
    const int w = cairo_image_surface_get_width(from), h = cairo_image_surface_get_height(from);
    const int hw = std::max(1, (w + 1) / 2), hh = std::max(1, (h + 1) / 2);
    CairoSurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, hw, hh));
    const auto* src = cairo_image_surface_get_data(from);
    const int sstride = cairo_image_surface_get_stride(from);
    auto* dst = cairo_image_surface_get_data(out.get());
    const int dstride = cairo_image_surface_get_stride(out.get());
    if (!src || !dst) return out;
    for (int y = 0; y < hh; ++y) {
        const auto* r0 = reinterpret_cast<const std::uint32_t*>(src + std::min(2 * y, h - 1) * sstride);
        const auto* r1 = reinterpret_cast<const std::uint32_t*>(src + std::min(2 * y + 1, h - 1) * sstride);
        auto* o = reinterpret_cast<std::uint32_t*>(dst + y * dstride);
        for (int x = 0; x < hw; ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const std::uint32_t p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
            std::uint32_t v = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                std::uint32_t sum = 2;
                for (std::uint32_t q : p)
                    sum += (q >> sh) & 255;
                v |= (sum / 4) << sh;
            }
            o[x] = v;
        }
    }
    cairo_surface_mark_dirty(out.get());
    return out;
}

// The premultiplied copies of the last few fill pictures, each at its own size (level 0) or halved
// `level` times, so the tiles of one terrain neither convert the whole picture again nor filter it down
// from far larger than they draw it (the rasteriser's own filter for that is many times slower).
cairo_surface_t* cairoSource(const Texture& t, int level) {
    struct Entry {
        std::uint64_t id;
        int level;
        CairoSurfacePtr surface;
    };
    static std::vector<Entry> recent;
    constexpr std::size_t kKept = 16;
    for (std::size_t i = 0; i < recent.size(); ++i)
        if (recent[i].id == t.id() && recent[i].level == level) {
            std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                        recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return recent.front().surface.get();
        }
    CairoSurfacePtr made = level == 0 ? toCairo(t.surface()) : halve(cairoSource(t, level - 1));
    if (recent.size() >= kKept) recent.pop_back();
    recent.insert(recent.begin(), Entry{t.id(), level, std::move(made)});
    return recent.front().surface.get();
}

SurfacePtr fromCairo(cairo_surface_t* cs) {
    cairo_surface_flush(cs);
    int w = cairo_image_surface_get_width(cs), h = cairo_image_surface_get_height(cs);
    SurfacePtr s = newSurface(w, h);
    if (!s) return s;
    const auto* src = cairo_image_surface_get_data(cs);
    int sstride = cairo_image_surface_get_stride(cs);
    for (int y = 0; y < h; ++y) {
        auto* srow = reinterpret_cast<const Uint32*>(src + y * sstride);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            Uint32 p = srow[x];
            Uint32 a = p >> 24;
            if (a == 0) {
                drow[x] = 0;
                continue;
            }
            Uint32 r = std::min<Uint32>(255, ((p >> 16) & 255) * 255 / a);
            Uint32 g = std::min<Uint32>(255, ((p >> 8) & 255) * 255 / a);
            Uint32 b = std::min<Uint32>(255, (p & 255) * 255 / a);
            drow[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return s;
}

// Sets the source of `cr` to the paint over the local box (x0, y0, w, h), to be drawn near (nearX, nearY)
// at (scaleX, scaleY) raster pixels per unit. False when it paints nothing.
bool setSource(cairo_t* cr, const Paint& p, double x0, double y0, double w, double h, double nearX,
               double nearY, double scaleX, double scaleY) {
    switch (p.kind) {
    case Paint::Kind::None:
        return false;
    case Paint::Kind::Solid:
        cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a);
        return true;
    case Paint::Kind::Gradient: {
        double ax = x0, ay = y0, bx = x0, by = y0 + h;
        if (p.direction == Paint::Direction::Up) std::swap(ay, by);
        if (p.direction == Paint::Direction::Right) ax = x0, ay = y0, bx = x0 + w, by = y0;
        if (p.direction == Paint::Direction::Left) ax = x0 + w, ay = y0, bx = x0, by = y0;
        cairo_pattern_t* g = cairo_pattern_create_linear(ax, ay, bx, by);
        cairo_pattern_add_color_stop_rgba(g, 0, p.color.r, p.color.g, p.color.b, p.color.a);
        cairo_pattern_add_color_stop_rgba(g, 1, p.color2.r, p.color2.g, p.color2.b, p.color2.a);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        return true;
    }
    case Paint::Kind::Image: {
        if (!p.texture || !p.texture->surface() || w <= 0 || h <= 0) return false;
        double copyW = w * p.scaleX, copyH = h * p.scaleY;
        // Picture pixels per raster pixel; drawn from a copy halved until that is at most 1.33, where
        // the rasteriser's good filter is a plain bilinear one.
        double texels =
            std::max(p.texture->pixelWidth() / (copyW * scaleX), p.texture->pixelHeight() / (copyH * scaleY));
        int level = 0;
        while (texels > 1.33 && level < 8 && (p.texture->pixelWidth() >> level) > 1 &&
               (p.texture->pixelHeight() >> level) > 1)
            texels /= 2, ++level;
        cairo_surface_t* picture = cairoSource(*p.texture, level);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(picture);
        cairo_pattern_set_extend(pat, p.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        double ox = x0 + w / 2 - copyW / 2 + p.x * copyW, oy = y0 + h / 2 - copyH / 2 + p.y * copyH;
        // A repeating picture starts a whole number of copies over, next to the piece drawn: the
        // rasteriser's picture coordinates hold only about 32000 pixels.
        if (p.repeat && copyW > 0 && copyH > 0) {
            ox += std::floor((nearX - ox) / copyW) * copyW;
            oy += std::floor((nearY - oy) / copyH) * copyH;
        }
        // Pattern matrices map user space to the picture's pixels.
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, cairo_image_surface_get_width(picture) / copyW,
                                cairo_image_surface_get_height(picture) / copyH);
        cairo_matrix_translate(&m, -ox, -oy);
        cairo_pattern_set_matrix(pat, &m);
        cairo_set_source(cr, pat);
        cairo_pattern_destroy(pat);
        return true;
    }
    }
    return false;
}

} // namespace

void ShapeObject::setFillGradient(const Color& from, const Color& to, Paint::Direction d) {
    fill = Paint::gradient(from, to, d);
}

bool ShapeObject::setFillImage(const std::string& path, BaseDir base, bool repeat) {
    Picture pic = loadPicture(path, base);
    if (!pic.texture) {
        fill = Paint::none();
        return false;
    }
    fill = Paint{};
    fill.kind = Paint::Kind::Image;
    fill.texture = pic.texture;
    fill.textureFactor = pic.factor;
    fill.repeat = repeat;
    return true;
}

void ShapeObject::setStrokeColor(double r, double g, double b, double a) {
    stroke = Paint::solid({r, g, b, a});
    if (strokeWidth <= 0) strokeWidth = 1;
}

void ShapeObject::setStrokeGradient(const Color& from, const Color& to, Paint::Direction d) {
    stroke = Paint::gradient(from, to, d);
    if (strokeWidth <= 0) strokeWidth = 1;
}

void ShapeObject::setWidth(double w) {
    DisplayObject::setWidth(std::max(0.0, w));
    changed();
}

void ShapeObject::setHeight(double h) {
    DisplayObject::setHeight(std::max(0.0, h));
    changed();
}

bool ShapeObject::rasterise(double sx, double sy, const Box& region) const {
    bool hasStroke = stroke.kind != Paint::Kind::None && strokeWidth > 0;
    Box g = geometryBox();
    double x0 = region.x0, y0 = region.y0;
    double bw = region.x1 - region.x0, bh = region.y1 - region.y0;
    double px = std::ceil(bw * sx), py = std::ceil(bh * sy);
    if (px > kMaxRasterSide) sx *= kMaxRasterSide / px, px = kMaxRasterSide;
    if (py > kMaxRasterSide) sy *= kMaxRasterSide / py, py = kMaxRasterSide;
    int W = std::max(1, static_cast<int>(px)), H = std::max(1, static_cast<int>(py));
    CairoSurfacePtr surf(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H));
    cairo_t* cr = cairo_create(surf.get());
    cairo_scale(cr, sx, sy);
    cairo_translate(cr, -x0, -y0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    tracePath(cr);
    if (closed() && setSource(cr, fill, g.x0, g.y0, g.x1 - g.x0, g.y1 - g.y0, x0, y0, sx, sy))
        cairo_fill_preserve(cr);
    if (hasStroke && setSource(cr, stroke, g.x0, g.y0, g.x1 - g.x0, g.y1 - g.y0, x0, y0, sx, sy)) {
        cairo_set_line_width(cr, strokeWidth);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    SurfacePtr s = fromCairo(surf.get());
    if (!s) return false;
    raster_ = std::make_shared<Texture>(std::move(s), "shape");
    raster_->setPremultiplied(premultipliedCopy(surf.get()));
    boxX_ = x0;
    boxY_ = y0;
    boxW_ = W / sx;
    boxH_ = H / sy;
    rasterSx_ = sx;
    rasterSy_ = sy;
    ++rasterCount_;
    if (auto* r = display().renderer()) {
        ++r->stats().rastered;
        r->stats().rasteredPixels += std::int64_t(W) * H;
    }
    return true;
}

void ShapeObject::draw(Renderer& r, const Affine& world, double opacity) const {
    bool hasStroke = stroke.kind != Paint::Kind::None && strokeWidth > 0;
    bool axisAligned = world.b == 0 && world.c == 0;
    if (isBox() && !hasStroke && axisAligned) {
        if (fill.kind == Paint::Kind::Solid) {
            r.fillBox(0, 0, width(), height(), world, fill.color, opacity);
            return;
        }
        if (fill.kind == Paint::Kind::None) return;
        if (fill.kind == Paint::Kind::Image && fill.repeat && fill.texture) {
            double cw = width() * fill.scaleX, ch = height() * fill.scaleY;
            double ox = width() / 2 - cw / 2 + fill.x * cw, oy = height() / 2 - ch / 2 + fill.y * ch;
            r.tileBox(*fill.texture, 0, 0, width(), height(), cw, ch, ox, oy, world, opacity, {});
            return;
        }
    }
    if (isBox() && !hasStroke && fill.kind == Paint::Kind::Image && fill.texture && fill.scaleX == 1 &&
        fill.scaleY == 1 && fill.x == 0 && fill.y == 0) {
        // One copy over the whole box: the picture itself, at any turn.
        r.drawTexture(*fill.texture, nullptr, 0, 0, width(), height(), world, opacity);
        return;
    }
    if (fill.kind == Paint::Kind::None && !hasStroke) return;
    Box g = geometryBox();
    double m = hasStroke ? strokeWidth / 2 + 1 : 1;
    if (r.offTarget(g.x0 - m, g.y0 - m, g.x1 - g.x0 + 2 * m, g.y1 - g.y0 + 2 * m, world)) {
        // A large shape just outside the screen still gets its tiles made ahead, within the frame's
        // share, so it does not make them all in the frame it comes into view.
        const double tw = r.targetWidth(), th = r.targetHeight();
        double xs[4], ys[4];
        world.apply(g.x0 - m, g.y0 - m, xs[0], ys[0]);
        world.apply(g.x1 + m, g.y0 - m, xs[1], ys[1]);
        world.apply(g.x1 + m, g.y1 + m, xs[2], ys[2]);
        world.apply(g.x0 - m, g.y1 + m, xs[3], ys[3]);
        const bool near = *std::max_element(xs, xs + 4) > -kAheadMargin &&
                          *std::min_element(xs, xs + 4)<tw + kAheadMargin&& * std::max_element(ys, ys + 4)> -
                              kAheadMargin &&
                          *std::min_element(ys, ys + 4) < th + kAheadMargin;
        if (!near || r.stats().rastered >= kTilesPerFrame || !std::isfinite(xs[0] + ys[0] + xs[2] + ys[2])) {
            ++r.stats().skipped;
            return;
        }
    }
    double sx = std::hypot(world.a, world.b), sy = std::hypot(world.c, world.d);
    if (sx <= 0 || sy <= 0) return;
    Box whole{g.x0 - m + 1 - 1 / sx, g.y0 - m + 1 - 1 / sy, g.x1 + m - 1 + 1 / sx, g.y1 + m - 1 + 1 / sy};
    // Keep the raster while the scale stays within about 15% above it or down to half of it, so a zoom
    // does not redraw it every frame (a race zooms all the time); the texture is stretched in between. A
    // shape that grew past its raster is drawn again with room to grow further, so a zoom that goes on
    // redraws it only now and then.
    auto within = [](double now, double raster) { return raster > 0 && now / raster > 0.5 && now / raster < 1.15; };
    bool scaleOk = within(sx, rasterSx_) && within(sy, rasterSy_);
    const bool contentSame = rasterRevision_ == revision_ && rasterFill_ == fill && rasterStroke_ == stroke &&
                             rasterStrokeWidth_ == strokeWidth;
    if (!scaleOk || !contentSame) {
        const bool grew = rasterSx_ > 0 && (sx / rasterSx_ >= 1.15 || sy / rasterSy_ >= 1.15) && contentSame;
        const double room = grew ? 1.3 : 1;
        if (contentSame && !tiles_.empty()) {
            // Only the zoom changed: the tiles in view are made again at the new scale a few a frame, the
            // old ones drawn meanwhile, so a zoom never redraws a whole screen of terrain in one frame.
            if (!(within(sx, nextSx_) && within(sy, nextSy_))) {
                nextTiles_.clear();
                nextSx_ = sx * room;
                nextSy_ = sy * room;
            }
        } else {
            raster_.reset();
            tiles_.clear();
            nextTiles_.clear();
            nextSx_ = nextSy_ = 0;
            rasterSx_ = sx * room;
            rasterSy_ = sy * room;
            rasterRevision_ = revision_;
            rasterFill_ = fill;
            rasterStroke_ = stroke;
            rasterStrokeWidth_ = strokeWidth;
        }
    }
    // A shape much larger than the screen (a level's terrain) is drawn in tiles, made as they come into
    // view and dropped once they are well out of it, so scrolling costs a strip of tiles at a time.
    double fullW = (whole.x1 - whole.x0) * rasterSx_, fullH = (whole.y1 - whole.y0) * rasterSy_;
    bool tiled = fullW * fullH > kMaxWholeArea || fullW > kMaxRasterSide || fullH > kMaxRasterSide;
    // The screen in local units, and the same with the margin ahead.
    Affine inv = world.inverse();
    double xs[4], ys[4];
    const double tw = r.targetWidth(), th = r.targetHeight();
    inv.apply(0, 0, xs[0], ys[0]);
    inv.apply(tw, 0, xs[1], ys[1]);
    inv.apply(tw, th, xs[2], ys[2]);
    inv.apply(0, th, xs[3], ys[3]);
    const double sx0 = *std::min_element(xs, xs + 4), sy0 = *std::min_element(ys, ys + 4);
    const double sx1 = *std::max_element(xs, xs + 4), sy1 = *std::max_element(ys, ys + 4);
    const double ax = kAheadMargin / sx, ay = kAheadMargin / sy;
    const bool inView = sx0 < whole.x1 && sx1 > whole.x0 && sy0 < whole.y1 && sy1 > whole.y0;
    if (!tiled) {
        if (!inView) return; // one whole raster is not a tile's cost: made when it shows
        tiles_.clear();
        nextTiles_.clear();
        nextSx_ = nextSy_ = 0;
        if (!raster_ && !rasterise(rasterSx_, rasterSy_, whole)) return;
        r.drawTexture(*raster_, nullptr, boxX_, boxY_, boxW_, boxH_, world, opacity);
        return;
    }
    // The grid of tiles at a raster scale over a local box: the tiles the box covers (none when it misses
    // the shape) and one tile's piece.
    struct Grid {
        double tileW, tileH, ox, oy;
        int i0, i1, j0, j1;
    };
    auto grid = [&](double gsx, double gsy, double bx0, double by0, double bx1, double by1) {
        Grid gr{kTileSide / gsx, kTileSide / gsy, 1 / gsx, 1 / gsy, 0, -1, 0, -1};
        bx0 = std::max(whole.x0, bx0), by0 = std::max(whole.y0, by0);
        bx1 = std::min(whole.x1, bx1), by1 = std::min(whole.y1, by1);
        if (bx0 >= bx1 || by0 >= by1) return gr;
        gr.i0 = static_cast<int>(std::floor((bx0 - whole.x0) / gr.tileW));
        gr.i1 = static_cast<int>(std::floor((bx1 - whole.x0) / gr.tileW));
        gr.j0 = static_cast<int>(std::floor((by0 - whole.y0) / gr.tileH));
        gr.j1 = static_cast<int>(std::floor((by1 - whole.y0) / gr.tileH));
        return gr;
    };
    auto find = [](std::vector<Tile>& set, int i, int j) {
        auto it = std::find_if(set.begin(), set.end(), [&](const Tile& t) { return t.i == i && t.j == j; });
        return it == set.end() ? nullptr : &*it;
    };
    // Tiles overlap by a pixel so that their filtered edges do not show seams.
    auto make = [&](std::vector<Tile>& set, const Grid& gr, double gsx, double gsy, int i, int j) -> Tile* {
        Box part{whole.x0 + i * gr.tileW - gr.ox, whole.y0 + j * gr.tileH - gr.oy,
                 std::min(whole.x1, whole.x0 + (i + 1) * gr.tileW + gr.ox),
                 std::min(whole.y1, whole.y0 + (j + 1) * gr.tileH + gr.oy)};
        const double keepSx = rasterSx_, keepSy = rasterSy_;
        const bool ok = rasterise(gsx, gsy, part);
        rasterSx_ = keepSx;
        rasterSy_ = keepSy;
        if (!ok) return nullptr;
        set.push_back({i, j, raster_, boxX_, boxY_, boxW_, boxH_});
        return &set.back();
    };
    auto dropFar = [](std::vector<Tile>& set, const Grid& gr) {
        set.erase(std::remove_if(set.begin(), set.end(),
                                 [&](const Tile& t) {
                                     return t.i < gr.i0 - 1 || t.i > gr.i1 + 1 || t.j < gr.j0 - 1 ||
                                            t.j > gr.j1 + 1;
                                 }),
                  set.end());
    };
    if (nextSx_ > 0) {
        const Grid next = grid(nextSx_, nextSy_, sx0, sy0, sx1, sy1);
        bool complete = true;
        for (int j = next.j0; j <= next.j1; ++j)
            for (int i = next.i0; i <= next.i1; ++i)
                if (!find(nextTiles_, i, j) &&
                    (r.stats().rastered >= kTilesPerFrame || !make(nextTiles_, next, nextSx_, nextSy_, i, j)))
                    complete = false;
        dropFar(nextTiles_, next);
        if (complete) {
            tiles_.swap(nextTiles_);
            nextTiles_.clear();
            rasterSx_ = nextSx_;
            rasterSy_ = nextSy_;
            nextSx_ = nextSy_ = 0;
        }
    }
    const Grid cur = grid(rasterSx_, rasterSy_, sx0, sy0, sx1, sy1);
    const Grid ahead = grid(rasterSx_, rasterSy_, sx0 - ax, sy0 - ay, sx1 + ax, sy1 + ay);
    for (int j = cur.j0; j <= cur.j1; ++j)
        for (int i = cur.i0; i <= cur.i1; ++i) {
            Tile* t = find(tiles_, i, j);
            if (!t) t = make(tiles_, cur, rasterSx_, rasterSy_, i, j);
            if (t) r.drawTexture(*t->texture, nullptr, t->x, t->y, t->w, t->h, world, opacity);
        }
    // Tiles just outside the view are made ahead of the scroll, nearest first, within the frame's share
    // (not while the tiles move to a new scale), so tiles coming into view are mostly ready instead of
    // all being made in the frame they appear.
    if (nextSx_ <= 0 && r.stats().rastered < kTilesPerFrame) {
        struct Wanted {
            double distance;
            int i, j;
        };
        std::vector<Wanted> wanted;
        for (int j = ahead.j0; j <= ahead.j1; ++j)
            for (int i = ahead.i0; i <= ahead.i1; ++i) {
                if (find(tiles_, i, j)) continue;
                const double tx0 = whole.x0 + i * ahead.tileW, ty0 = whole.y0 + j * ahead.tileH;
                const double dx = std::max({0.0, tx0 - sx1, sx0 - (tx0 + ahead.tileW)}) * sx;
                const double dy = std::max({0.0, ty0 - sy1, sy0 - (ty0 + ahead.tileH)}) * sy;
                wanted.push_back({std::max(dx, dy), i, j});
            }
        std::sort(wanted.begin(), wanted.end(),
                  [](const Wanted& a, const Wanted& b) { return a.distance < b.distance; });
        for (const Wanted& w : wanted) {
            if (r.stats().rastered >= kTilesPerFrame) break;
            make(tiles_, cur, rasterSx_, rasterSy_, w.i, w.j);
        }
    }
    dropFar(tiles_, ahead);
}

void RectObject::tracePath(cairo_t* cr) const {
    cairo_rectangle(cr, 0, 0, width(), height());
}

void RoundedRectObject::setCornerRadius(double r) {
    radius_ = std::max(0.0, r);
    changed();
}

void RoundedRectObject::tracePath(cairo_t* cr) const {
    double w = width(), h = height();
    double r = std::min({radius_, w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, 0, 0, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void CircleObject::setRadius(double r) {
    DisplayObject::setWidth(2 * std::max(0.0, r));
    DisplayObject::setHeight(2 * std::max(0.0, r));
    changed();
}

bool CircleObject::hitTest(double cx, double cy) const {
    double lx, ly;
    contentToLocal(cx, cy, lx, ly);
    double rx = width() / 2, ry = height() / 2;
    if (rx <= 0 || ry <= 0) return false;
    double dx = (lx - rx) / rx, dy = (ly - ry) / ry;
    return dx * dx + dy * dy <= 1;
}

void CircleObject::tracePath(cairo_t* cr) const {
    double rx = width() / 2, ry = height() / 2;
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, rx, ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void PolygonObject::setVertices(const std::vector<double>& xy) {
    points_.assign(xy.begin(), xy.end() - static_cast<std::ptrdiff_t>(xy.size() % 2));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (std::size_t i = 0; i + 1 < points_.size(); i += 2) {
        if (i == 0) {
            x0 = x1 = points_[0];
            y0 = y1 = points_[1];
        }
        x0 = std::min(x0, points_[i]);
        x1 = std::max(x1, points_[i]);
        y0 = std::min(y0, points_[i + 1]);
        y1 = std::max(y1, points_[i + 1]);
    }
    for (std::size_t i = 0; i + 1 < points_.size(); i += 2) {
        points_[i] -= x0;
        points_[i + 1] -= y0;
    }
    originX_ = x0;
    originY_ = y0;
    DisplayObject::setWidth(x1 - x0);
    DisplayObject::setHeight(y1 - y0);
    changed();
}

bool PolygonObject::hitTest(double cx, double cy) const {
    double lx, ly;
    contentToLocal(cx, cy, lx, ly);
    // Even-odd crossing test.
    bool inside = false;
    std::size_t n = points_.size() / 2;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = points_[2 * i], yi = points_[2 * i + 1], xj = points_[2 * j], yj = points_[2 * j + 1];
        if ((yi > ly) != (yj > ly) && lx < (xj - xi) * (ly - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

void PolygonObject::tracePath(cairo_t* cr) const {
    if (points_.size() < 6) return;
    cairo_move_to(cr, points_[0], points_[1]);
    for (std::size_t i = 2; i + 1 < points_.size(); i += 2)
        cairo_line_to(cr, points_[i], points_[i + 1]);
    cairo_close_path(cr);
}

LineObject::LineObject() {
    fill = Paint::none();
    stroke = Paint::solid({1, 1, 1, 1});
    strokeWidth = 1;
}

void LineObject::append(double px, double py) {
    points_.push_back(px - firstX_);
    points_.push_back(py - firstY_);
    changed();
}

ShapeObject::Box LineObject::geometryBox() const {
    Box b;
    for (std::size_t i = 0; i + 1 < points_.size(); i += 2) {
        b.x0 = std::min(b.x0, points_[i]);
        b.x1 = std::max(b.x1, points_[i]);
        b.y0 = std::min(b.y0, points_[i + 1]);
        b.y1 = std::max(b.y1, points_[i + 1]);
    }
    return b;
}

double LineObject::width() const {
    Box b = geometryBox();
    return b.x1 - b.x0;
}

double LineObject::height() const {
    Box b = geometryBox();
    return b.y1 - b.y0;
}

DisplayObject::Bounds LineObject::contentBounds() const {
    Box g = geometryBox();
    Affine t = contentTransform();
    double xs[4], ys[4];
    t.apply(g.x0, g.y0, xs[0], ys[0]);
    t.apply(g.x1, g.y0, xs[1], ys[1]);
    t.apply(g.x1, g.y1, xs[2], ys[2]);
    t.apply(g.x0, g.y1, xs[3], ys[3]);
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4)};
}

bool LineObject::hitTest(double cx, double cy) const {
    double lx, ly;
    contentToLocal(cx, cy, lx, ly);
    double reach = std::max(strokeWidth / 2, 1.0);
    for (std::size_t i = 0; i + 3 < points_.size(); i += 2) {
        double ax = points_[i], ay = points_[i + 1], bx = points_[i + 2], by = points_[i + 3];
        double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? std::clamp(((lx - ax) * dx + (ly - ay) * dy) / len2, 0.0, 1.0) : 0;
        if (std::hypot(lx - (ax + t * dx), ly - (ay + t * dy)) <= reach) return true;
    }
    return false;
}

void LineObject::tracePath(cairo_t* cr) const {
    if (points_.size() < 4) return;
    cairo_move_to(cr, points_[0], points_[1]);
    for (std::size_t i = 2; i + 1 < points_.size(); i += 2)
        cairo_line_to(cr, points_[i], points_[i + 1]);
}

namespace {
template <class T> std::shared_ptr<T> place(Group* parent, std::shared_ptr<T> o, double x, double y) {
    o->x = x;
    o->y = y;
    if (parent) parent->insert(o);
    return o;
}
} // namespace

std::shared_ptr<RectObject> newRect(Group* parent, double x, double y, double w, double h) {
    auto o = std::make_shared<RectObject>();
    o->setWidth(w);
    o->setHeight(h);
    return place(parent, o, x, y);
}

std::shared_ptr<RoundedRectObject> newRoundedRect(Group* parent, double x, double y, double w, double h,
                                                  double r) {
    auto o = std::make_shared<RoundedRectObject>();
    o->setWidth(w);
    o->setHeight(h);
    o->setCornerRadius(r);
    return place(parent, o, x, y);
}

std::shared_ptr<CircleObject> newCircle(Group* parent, double x, double y, double r) {
    auto o = std::make_shared<CircleObject>();
    o->setRadius(r);
    return place(parent, o, x, y);
}

std::shared_ptr<PolygonObject> newPolygon(Group* parent, double x, double y,
                                          const std::vector<double>& vertices) {
    auto o = std::make_shared<PolygonObject>();
    o->setVertices(vertices);
    return place(parent, o, x, y);
}

std::shared_ptr<LineObject> newLine(Group* parent, double x1, double y1, double x2, double y2) {
    auto o = std::make_shared<LineObject>();
    o->firstX_ = x1;
    o->firstY_ = y1;
    o->points_ = {0, 0, x2 - x1, y2 - y1};
    return place(parent, o, x1, y1);
}

} // namespace platform
