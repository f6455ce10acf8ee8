/*
 * Turns picture files into shared textures, and builds the images, sheets and sprites that draw
 * them. Loading picks a file variant for the display's scale, looks it up in a cache of weak
 * references, checks the size in the file's header and only then decodes. A second, bounded store
 * holds strong references to recent textures, which is what keeps their cache entries alive
 * between users. Sprites have no per-frame update: the current frame is worked out from the clock
 * whenever it is asked for.
 */
#include "platform/display/Image.hpp"

#include "platform/core/Clock.hpp"
#include "platform/core/Log.hpp"
#include "platform/display/Display.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>

namespace platform {

namespace {

// The weak reference lets a texture die with its last owner. `factor` is the variant's pixels per
// content unit, by which pixel sizes are divided to get natural sizes.
struct CachedPicture {
    std::weak_ptr<Texture> texture;
    double factor = 1;
};

std::map<std::string, CachedPicture>& pictureCache() {
    static std::map<std::string, CachedPicture> cache;
    return cache;
}

// Returned by reference so that setMaxPicturePixels can assign through it.
std::int64_t& maxPixels() {
    static std::int64_t limit = kDefaultMaxPicturePixels;
    return limit;
}

// The readers below build numbers byte by byte, so neither the host's byte order nor the alignment
// of p matters.
std::uint32_t be16(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t be32(const unsigned char* p) {
    return (be16(p) << 16) | be16(p + 2);
}
std::uint32_t le16(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}
std::uint32_t le24(const unsigned char* p) {
    return le16(p) | (std::uint32_t{p[2]} << 16);
}

// Closes the file on every return path of readPictureSize.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A JPEG's size stands in its frame header, after any number of other segments.
bool jpegSize(std::FILE* f, std::int64_t& w, std::int64_t& h) {
    // The caller has already read from the file, so this seeks from the start, just past the
    // two-byte start marker.
    if (std::fseek(f, 2, SEEK_SET) != 0) return false;
    unsigned char m[9];
    for (int segments = 0; segments < 1000; ++segments) {
        if (std::fread(m, 1, 4, f) != 4 || m[0] != 0xFF) return false;
        // Shifts the window along by one byte until a real marker is in m[1]: FF FF C0 00 followed
        // by 11 becomes FF C0 00 11.
        while (m[1] == 0xFF) { // fill bytes before a marker
            m[1] = m[2];
            m[2] = m[3];
            if (std::fread(m + 3, 1, 1, f) != 1) return false;
        }
        const unsigned marker = m[1];
        const std::uint32_t length = be16(m + 2);
        // The length counts its own two bytes, so a smaller value is malformed and would make the
        // seek below go backwards.
        if (length < 2) return false;
        // C4, C8 and CC lie within the range of frame markers but do not start a frame.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // One byte of sample precision, then the height, then the width.
            if (std::fread(m, 1, 5, f) != 5) return false;
            h = be16(m + 1);
            w = be16(m + 3);
            return true;
        }
        if (std::fseek(f, static_cast<long>(length) - 2, SEEK_CUR) != 0) return false;
    }
    return false;
}

// The pictures decoded last stay decoded after their last user goes (the next race of a pack draws the
// same tiles), up to this many bytes of pixels; the least recently asked for go first.
constexpr std::size_t kKeptPictureBytes = 96u << 20;

// A least-recently-used store. `order` and `where` must change together: each texture in the list
// has one map entry pointing at its node, and `bytes` is the sum of their sizes.
struct KeptPictures {
    std::list<std::shared_ptr<Texture>> order; // most recent first
    std::map<const Texture*, std::list<std::shared_ptr<Texture>>::iterator> where;
    std::size_t bytes = 0;

    static std::size_t size(const Texture& t) {
        return static_cast<std::size_t>(t.pixelWidth()) * static_cast<std::size_t>(t.pixelHeight()) * 4;
    }
    void keep(const std::shared_ptr<Texture>& t) {
        if (auto it = where.find(t.get()); it != where.end()) {
            // Splicing moves the node without invalidating the iterator stored in `where`.
            order.splice(order.begin(), order, it->second);
            return;
        }
        // The limit for one picture is 24 MiB: 2048 x 2048 takes 16 MiB and is kept, 4096 x 4096
        // takes 64 MiB and is not. A picture turned away here still works through the weak cache
        // while someone uses it.
        if (size(*t) > kKeptPictureBytes / 4) return; // one huge picture would push out all the tiles
        order.push_front(t);
        where[t.get()] = order.begin();
        bytes += size(*t);
        while (bytes > kKeptPictureBytes && !order.empty()) {
            // The size and the map key are read through the list's last entry, so the entry itself
            // is popped last; that may free the texture.
            bytes -= size(*order.back());
            where.erase(order.back().get());
            order.pop_back();
        }
    }
};

KeptPictures& keptPictures() {
    static KeptPictures kept;
    return kept;
}

} // namespace

void setMaxPicturePixels(std::int64_t pixels) {
    // Zero or a negative limit restores the default.
    maxPixels() = pixels > 0 ? pixels : kDefaultMaxPicturePixels;
}

std::int64_t maxPicturePixels() {
    return maxPixels();
}

// Recognises the format by its leading bytes, not by the file's extension. When it returns false,
// w and h are left as they were.
bool readPictureSize(const std::string& fullPath, std::int64_t& w, std::int64_t& h) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(fullPath.c_str(), "rb"));
    if (!f) return false;
    unsigned char b[32] = {};
    const std::size_t n = std::fread(b, 1, sizeof b, f.get());
    // PNG puts the IHDR chunk first, with width and height as big-endian numbers at bytes 16 and
    // 20.
    if (n >= 24 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
        w = be32(b + 16);
        h = be32(b + 20);
        return true;
    }
    if (n >= 10 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
        w = le16(b + 6);
        h = le16(b + 8);
        return true;
    }
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        // BMP sizes are signed; they are widened to 64 bits before std::abs because the lowest
        // 32-bit value has no positive counterpart.
        const auto sw = static_cast<std::int32_t>(le16(b + 18) | (le16(b + 20) << 16));
        const auto sh = static_cast<std::int32_t>(le16(b + 22) | (le16(b + 24) << 16));
        w = std::abs(std::int64_t{sw});
        h = std::abs(std::int64_t{sh}); // negative: stored top-down
        return true;
    }
    if (n >= 30 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) {
        if (std::memcmp(b + 12, "VP8 ", 4) == 0) {
            // The low 14 bits hold the size; the top two are a scaling hint and are masked off.
            w = le16(b + 26) & 0x3FFF;
            h = le16(b + 28) & 0x3FFF;
            return true;
        }
        if (std::memcmp(b + 12, "VP8L", 4) == 0) {
            // Two 14-bit fields packed together, each holding the size less one: 255 in the low
            // field means a width of 256.
            const std::uint32_t bits = le16(b + 21) | (le16(b + 23) << 16);
            w = (bits & 0x3FFF) + 1;
            h = ((bits >> 14) & 0x3FFF) + 1;
            return true;
        }
        if (std::memcmp(b + 12, "VP8X", 4) == 0) {
            // The canvas size is stored as two 24-bit numbers, each less one.
            w = std::int64_t{le24(b + 24)} + 1;
            h = std::int64_t{le24(b + 27)} + 1;
            return true;
        }
        return false;
    }
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpegSize(f.get(), w, h);
    return false;
}

Picture loadPicture(const std::string& path, BaseDir base) {
    std::string full = resolvePath(path, base);
    // The variant's own path is the cache key, so requests that resolve to the same file share one
    // texture.
    ImageVariant v = chooseImageVariant(full, display().contentScale());
    if (v.path.empty()) {
        logWarning("Display", "image not found: " + full);
        return {};
    }
    auto& cache = pictureCache();
    auto it = cache.find(v.path);
    if (it != cache.end()) {
        // An expired entry falls through to decoding and is overwritten below. A live one is
        // passed to keep(), which marks it as recently used.
        if (auto t = it->second.texture.lock()) {
            keptPictures().keep(t);
            return {t, it->second.factor, v.path};
        }
    }
    // Refused from its header: decoding is what would take the memory.
    std::int64_t pw = 0, ph = 0;
    // Failures return an empty Picture and are not cached, so a later call tries the file again.
    if (!readPictureSize(v.path, pw, ph)) {
        logWarning("Display", "image unreadable: " + v.path + " (no picture header whose size can be read)");
        return {};
    }
    if (pw <= 0 || ph <= 0 || pw * ph > maxPixels()) {
        logWarning("Display", "image refused: " + v.path + " is " + std::to_string(pw) + " x " +
                                  std::to_string(ph) + " pixels, more than " + std::to_string(maxPixels()));
        return {};
    }
    SurfacePtr loaded(IMG_Load(v.path.c_str()));
    if (!loaded) {
        logWarning("Display", "image unreadable: " + v.path + " (" + IMG_GetError() + ")");
        return {};
    }
    // One pixel format for every texture made here; the filters count on 32-bit ARGB.
    SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) {
        logWarning("Display", "image unreadable: " + v.path + " (" + SDL_GetError() + ")");
        return {};
    }
    SDL_SetSurfaceBlendMode(argb.get(), SDL_BLENDMODE_BLEND);
    auto tex = std::make_shared<Texture>(std::move(argb), v.path);
    cache[v.path] = {tex, v.factor};
    keptPictures().keep(tex);
    return {tex, v.factor, v.path};
}

void forgetKeptPictures() {
    // Textures still in use elsewhere survive this. The others expire, and trimPictureCache can
    // then erase their entries, so calling it afterwards frees the most.
    KeptPictures& kept = keptPictures();
    kept.order.clear();
    kept.where.clear();
    kept.bytes = 0;
}

void trimPictureCache() {
    auto& cache = pictureCache();
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.texture.expired() ? cache.erase(it) : std::next(it);
}

const ImageSheet::Frame* ImageSheet::frame(int index) const {
    // Frame numbers start at 1.
    if (index < 1 || index > numFrames()) return nullptr;
    return &frames_[static_cast<std::size_t>(index - 1)];
}

SDL_Rect ImageSheet::pixelRect(int index) const {
    const Frame* f = frame(index);
    if (!f) return {0, 0, 0, 0};
    // Both edges are rounded and then subtracted, so neighbouring frames meet without gap or
    // overlap. At a scale of 1.5, frames 5 units wide cover pixels 0 to 8 and 8 to 15.
    int x0 = static_cast<int>(std::lround(f->x * scaleX_)),
        y0 = static_cast<int>(std::lround(f->y * scaleY_));
    int x1 = static_cast<int>(std::lround((f->x + f->width) * scaleX_));
    int y1 = static_cast<int>(std::lround((f->y + f->height) * scaleY_));
    return {x0, y0, x1 - x0, y1 - y0};
}

std::shared_ptr<ImageSheet> newImageSheet(const std::string& path, const ImageSheet::Options& o,
                                          BaseDir base) {
    auto sheet = std::make_shared<ImageSheet>();
    Picture pic = loadPicture(path, base);
    sheet->texture_ = pic.texture;
    double baseW = pic.texture ? pic.texture->pixelWidth() / pic.factor : 0;
    double baseH = pic.texture ? pic.texture->pixelHeight() / pic.factor : 0;
    // Frames are given in the sheet's content units. A texture 1024 pixels wide declared as 512
    // units gets a scale of 2, so a 64-unit frame reads 128 pixels. Without a declared size the
    // natural size is used.
    double contentW = o.sheetContentWidth > 0 ? o.sheetContentWidth : baseW;
    double contentH = o.sheetContentHeight > 0 ? o.sheetContentHeight : baseH;
    if (pic.texture && contentW > 0 && contentH > 0) {
        sheet->scaleX_ = pic.texture->pixelWidth() / contentW;
        sheet->scaleY_ = pic.texture->pixelHeight() / contentH;
    }
    if (!o.frames.empty()) {
        sheet->frames_ = o.frames;
    } else if (o.width > 0 && o.height > 0) {
        // Frames run row by row, and a partial column or row at the edge is ignored. With 8
        // columns of 64 units, frame 10 (i = 9) starts at x = 64, one row down.
        int columns = std::max(1, static_cast<int>(contentW) / o.width);
        int rows = std::max(1, static_cast<int>(contentH) / o.height);
        int n = o.numFrames > 0 ? o.numFrames : columns * rows;
        for (int i = 0; i < n; ++i)
            sheet->frames_.push_back({(i % columns) * o.width, (i / columns) * o.height, o.width, o.height});
    }
    return sheet;
}

void ImageObject::setFilter(const Filter& f) {
    filter_ = f;
    // The next draw filters again with the new settings.
    filtered_.reset();
}

void ImageObject::draw(Renderer& r, const Affine& world, double opacity) const {
    if (!texture_) return;
    const SDL_Rect* src = hasSrc_ ? &src_ : nullptr;
    if (filter_.kind == Filter::Kind::None) {
        r.drawTexture(*texture_, src, 0, 0, width(), height(), world, opacity, tint_);
        return;
    }
    if (!filtered_) {
        // The filter runs once on the part of the picture this image shows.
        SDL_Rect part = hasSrc_ ? src_ : SDL_Rect{0, 0, texture_->pixelWidth(), texture_->pixelHeight()};
        SurfacePtr s = newSurface(part.w, part.h);
        if (!s) return;
        // With blending off, the blit copies colour and alpha unchanged instead of mixing them
        // into the new surface. The shared texture is then set back to blending.
        SDL_SetSurfaceBlendMode(texture_->surface(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(texture_->surface(), &part, s.get(), nullptr);
        SDL_SetSurfaceBlendMode(texture_->surface(), SDL_BLENDMODE_BLEND);
        // Source pixels per content unit at the current width, so that the blur size is right on
        // screen.
        double ppu = width() > 0 ? part.w / width() : 1;
        applyFilter(s.get(), filter_, ppu);
        filtered_ = std::make_shared<Texture>(std::move(s), texture_->key() + " (filtered)");
    }
    r.drawTexture(*filtered_, nullptr, 0, 0, width(), height(), world, opacity, tint_);
}

void SpriteObject::play() {
    if (playing_) return;
    const SpriteSequence& s = sequences_[current_];
    double per = s.time > 0 ? s.time / s.count : Clock::kFrameMs;
    // Dates the start back so that frame() carries on from the paused frame: paused on frame 3 at
    // 100 ms a frame, the start lies 200 ms ago. A finished sequence still counts as playing, so
    // play() alone does not restart it.
    startMs_ = clock().nowMs() - (pausedFrame_ - 1) * per;
    playing_ = true;
}

void SpriteObject::pause() {
    if (!playing_) return;
    // Must be read before the flag is cleared, since frame() returns the old pausedFrame_ when not
    // playing.
    pausedFrame_ = frame();
    playing_ = false;
}

void SpriteObject::setSequence(const std::string& sequenceName) {
    for (std::size_t i = 0; i < sequences_.size(); ++i)
        if (sequences_[i].name == sequenceName) {
            // The new sequence stands still on its first frame until play() is called. An unknown
            // name changes nothing.
            current_ = i;
            playing_ = false;
            pausedFrame_ = 1;
            return;
        }
}

void SpriteObject::setFrame(int f) {
    const SpriteSequence& s = sequences_[current_];
    pausedFrame_ = std::clamp(f, 1, std::max(1, s.count));
    // Stopping first makes play() recompute the start time; otherwise it would return at once.
    if (playing_) {
        playing_ = false;
        play();
    }
}

int SpriteObject::frame() const {
    const SpriteSequence& s = sequences_[current_];
    if (!playing_ || s.count <= 1) return pausedFrame_;
    double per = s.time > 0 ? s.time / s.count : Clock::kFrameMs;
    // The small addition keeps a quotient such as 2.9999999999 from falling one step short.
    auto step = static_cast<long long>(std::floor((clock().nowMs() - startMs_) / per + 1e-9));
    if (step < 0) step = 0;
    // After its loops the sequence holds its last frame; a loopCount of 0 repeats without end.
    // With 4 frames in 400 ms, 250 ms is step 2, frame 3, and 450 ms is step 4, frame 1 again.
    if (s.loopCount > 0 && step >= static_cast<long long>(s.count) * s.loopCount) return s.count;
    return static_cast<int>(step % s.count) + 1;
}

void SpriteObject::draw(Renderer& r, const Affine& world, double opacity) const {
    if (!sheet_ || !texture_) return;
    // Both numbers start at 1, hence the -1: start 5 with frame 3 shows sheet frame 7. A frame
    // outside the sheet gives an empty rectangle and nothing is drawn.
    int f = sequences_[current_].start + frame() - 1;
    SDL_Rect rect = sheet_->pixelRect(f);
    if (rect.w <= 0 || rect.h <= 0) return;
    r.drawTexture(*texture_, &rect, 0, 0, width(), height(), world, opacity, tint_);
}

namespace {
template <class T> std::shared_ptr<T> place(Group* parent, std::shared_ptr<T> o) {
    // Without a parent the returned pointer is the only owner, so the caller has to hold on to it.
    if (parent) parent->insert(o);
    return o;
}
} // namespace

std::shared_ptr<ImageObject> newImage(Group* parent, const std::string& path, BaseDir base) {
    auto o = std::make_shared<ImageObject>();
    Picture pic = loadPicture(path, base);
    o->texture_ = pic.texture;
    if (pic.texture) {
        // A variant of 200 pixels at factor 2 measures 100 units. If loading fails, the object is
        // still returned but draws nothing.
        o->setWidth(pic.texture->pixelWidth() / pic.factor);
        o->setHeight(pic.texture->pixelHeight() / pic.factor);
    }
    o->name = path;
    return place(parent, o);
}

std::shared_ptr<ImageObject> newImageRect(Group* parent, const std::string& path, double w, double h,
                                          BaseDir base) {
    auto o = std::make_shared<ImageObject>();
    o->texture_ = loadPicture(path, base).texture;
    o->setWidth(w);
    o->setHeight(h);
    o->name = path;
    return place(parent, o);
}

std::shared_ptr<ImageObject> newImage(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                      int frameIndex) {
    const ImageSheet::Frame* f = sheet ? sheet->frame(frameIndex) : nullptr;
    // A null sheet or a bad frame number gives a box of zero size; the call below logs the bad
    // number.
    return newImageRect(parent, sheet, frameIndex, f ? f->width : 0, f ? f->height : 0);
}

std::shared_ptr<ImageObject> newImageRect(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                          int frameIndex, double w, double h) {
    auto o = std::make_shared<ImageObject>();
    if (sheet && sheet->frame(frameIndex)) {
        o->texture_ = sheet->texture();
        o->hasSrc_ = true;
        o->src_ = sheet->pixelRect(frameIndex);
    } else if (sheet) {
        logWarning("Display", "sheet frame " + std::to_string(frameIndex) + " out of range");
    }
    o->setWidth(w);
    o->setHeight(h);
    return place(parent, o);
}

std::shared_ptr<SpriteObject> newSprite(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                        const std::vector<SpriteSequence>& sequences) {
    auto o = std::make_shared<SpriteObject>();
    o->sheet_ = sheet;
    o->sequences_ = sequences;
    if (o->sequences_.empty()) {
        int n = sheet ? std::max(1, sheet->numFrames()) : 1;
        o->sequences_.push_back({"default", 1, n, 1000.0, 0});
    }
    for (auto& s : o->sequences_)
        s.count = std::max(1, s.count);
    if (sheet) {
        o->texture_ = sheet->texture();
        // The box takes the size of the first sequence's first frame; setSequence does not change
        // it.
        if (const ImageSheet::Frame* f = sheet->frame(o->sequences_[0].start)) {
            o->setWidth(f->width);
            o->setHeight(f->height);
        }
    }
    return place(parent, o);
}

} // namespace platform
