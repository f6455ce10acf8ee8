/*
 * Turns a string and its font options into one white coverage texture, then draws that texture in
 * the text's colour. A layout decodes the UTF-8, splits it into paragraphs, lets FriBidi find the
 * reading directions, picks a font face per character, wraps to the box and merges the rendered
 * runs into one surface; short clock-like texts can take a shorter path through cached glyphs.
 * Setters drop the layout and drawing makes it again when needed. Open fonts are shared by all
 * texts through one cache, so direction and script left on a font by one run must be set again
 * before the next is measured or rendered.
 */
#include "platform/display/Text.hpp"

#include "platform/core/Log.hpp"
#include "platform/display/Display.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fribidi.h>
#include <map>
#include <tuple>

namespace platform {

// A face of a font at one size, opened from its file.
struct TextFace {
    // Names the face wherever a face is compared or looked up: duplicate fallbacks are found by it
    // and the glyph cache uses it as part of its key.
    std::string path;
    // Borrowed from the font cache, which closes it in closeFonts; a face never closes its own
    // font.
    TTF_Font* font = nullptr;
};

namespace {

// The largest side of a text's texture in pixels: four screens wide.
constexpr int kMaxTextSide = 16384;

// Static objects die in any order at exit: the display may close fonts after this cache has gone.
bool g_fontCacheAlive = false;
using Face = TextFace;
// One character drawn alone: its coverage (white, alpha) and how far it moves the pen.
struct Glyph {
    // Stays null when the face could not draw the character, which marks the entry as a known
    // failure.
    SurfacePtr coverage;
    int advance = 0;
};
struct FontCache {
    // Owns the open fonts by path and point size. A null value records a file that failed to open.
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    // A font's faces with their fallbacks, by resource root, font name and size.
    std::map<std::tuple<std::string, std::string, int>, std::vector<Face>> faces;
    // Characters of texts composed from glyphs, by face path, size and code point.
    std::map<std::tuple<std::string, int, std::uint32_t>, Glyph> glyphs;
    FontCache() { g_fontCacheAlive = true; }
    ~FontCache() { g_fontCacheAlive = false; }
};

// Built on first use, which sets the alive flag. Until then closeFonts returns at once and does
// not create the cache.
FontCache& fontCaches() {
    static FontCache cache;
    return cache;
}

std::map<std::pair<std::string, int>, TTF_Font*>& fontCache() {
    return fontCaches().fonts;
}

TTF_Font* openFont(const std::string& path, int pt) {
    // A failed engine start is not stored in the font cache, unlike a file that fails to open, so
    // a later call tries the start again.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        logError("Display", std::string("cannot start the font engine: ") + TTF_GetError());
        return nullptr;
    }
    auto key = std::make_pair(path, pt);
    auto& cache = fontCache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pt);
    if (!f) logWarning("Display", "cannot open font " + path + ": " + TTF_GetError());
    // Stored even when null, so a bad file is tried and warned about once per size until the cache
    // is cleared.
    cache[key] = f;
    return f;
}

// Never fails: a byte that starts no complete sequence becomes U+FFFD and decoding resumes at the
// very next byte. The bytes C3 A9 give length 2 and a first part of 3, then (3 << 6) | 0x29 =
// 0xE9.
std::vector<std::uint32_t> decodeUtf8(const std::string& s) {
    std::vector<std::uint32_t> out;
    std::size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        // The length test comes first, so a sequence cut off by the end of the string is rejected
        // before its missing bytes would be read.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        if (!ok) {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The reverse of decodeUtf8: 0xE9 is below 0x800 and is written as 0xC0 | 3 and 0x80 | 0x29, the
// bytes C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Covers the letter blocks and the presentation forms. The answer only chooses the script name
// given to the font, not the reading direction, which comes from the bidi levels.
bool isArabic(std::uint32_t c) {
    return (c >= 0x0600 && c <= 0x06ff) || (c >= 0x0750 && c <= 0x077f) || (c >= 0x08a0 && c <= 0x08ff) ||
           (c >= 0xfb50 && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff);
}
bool isHebrew(std::uint32_t c) {
    return (c >= 0x0590 && c <= 0x05ff) || (c >= 0xfb1d && c <= 0xfb4f);
}
// Scripts written without spaces between words may wrap between any two characters.
bool isCjk(std::uint32_t c) {
    return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef);
}

// One paragraph with its bidi analysis and a face per character.
struct Paragraph {
    // One entry per character of the paragraph. The lists for types, levels and faces run parallel
    // to it and must keep the same length.
    std::vector<FriBidiChar> cps;
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiLevel> levels;
    std::vector<int> face;
    // Goes in as neutral, so FriBidi takes the direction from the first strong character; it comes
    // back resolved and is used again when each line is reordered.
    FriBidiParType dir = FRIBIDI_PAR_ON;
    std::size_t offset = 0; // index of the first character in the whole text
};

// A stretch of neighbouring characters with one face and one direction, the unit that is shaped,
// measured and rendered in one call. Both ends are inclusive and in reading order, even for
// right-to-left runs.
struct PixelRun {
    std::size_t first = 0, last = 0; // paragraph indices
    int face = 0;
    bool rtl = false;
    std::string utf8;
    int width = 0;
};

// Fonts are shared between runs and texts, so this must come before every measuring or rendering
// of a run. One Arabic character makes the whole run Arabic, even if Hebrew is present too.
void prepareFont(TTF_Font* f, const PixelRun& r, const Paragraph& p) {
    bool arabic = false, hebrew = false;
    for (std::size_t i = r.first; i <= r.last; ++i) {
        arabic = arabic || isArabic(p.cps[i]);
        hebrew = hebrew || isHebrew(p.cps[i]);
    }
    TTF_SetFontDirection(f, r.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    // "Zzzz" leaves the script to HarfBuzz's guess.
    TTF_SetFontScriptName(f, arabic ? "Arab" : hebrew ? "Hebr" : "Zzzz");
}

// The runs of characters [s, e) of a paragraph, in visual order, measured in pixels.
std::vector<PixelRun> layoutLine(const Paragraph& p, const std::vector<Face>& faces, std::size_t s,
                                 std::size_t e) {
    std::vector<PixelRun> runs;
    if (e <= s) return runs;
    auto len = static_cast<FriBidiStrIndex>(e - s);
    // A copy, because FriBidi resets the levels of spaces at the line's end to the paragraph's
    // level, and where a line ends differs with each trial wrap.
    std::vector<FriBidiLevel> levels(p.levels.begin() + static_cast<std::ptrdiff_t>(s),
                                     p.levels.begin() + static_cast<std::ptrdiff_t>(e));
    std::vector<FriBidiStrIndex> map(e - s);
    for (FriBidiStrIndex i = 0; i < len; ++i)
        map[static_cast<std::size_t>(i)] = i;
    // The map starts as 0, 1, 2 and so on, and comes back giving, for each place from left to
    // right, the character shown there. On failure every level is set to 0, left to right.
    if (!fribidi_reorder_line(0, p.types.data() + s, len, 0, p.dir, levels.data(), nullptr, map.data()))
        std::fill(levels.begin(), levels.end(), 0);
    for (std::size_t v = 0; v < map.size(); ++v) {
        std::size_t l = s + static_cast<std::size_t>(map[v]);
        // Odd bidi levels read right to left, even ones left to right.
        bool rtl = (levels[l - s] & 1) != 0;
        int face = p.face[l];
        bool extend = false;
        if (!runs.empty()) {
            PixelRun& r = runs.back();
            // Walking from left to right meets right-to-left characters in falling order. For
            // characters 3 to 5 the walk sees 5, 4, 3: the run starts as 5 to 5, and its first
            // index moves down to 4 and then 3.
            extend = r.face == face && r.rtl == rtl && (rtl ? l + 1 == r.first : l == r.last + 1);
        }
        if (extend) {
            PixelRun& r = runs.back();
            if (rtl)
                r.first = l;
            else
                r.last = l;
        } else {
            runs.push_back({l, l, face, rtl, {}, 0});
        }
    }
    // The text goes to the font in reading order for both directions; the direction set on the
    // font makes the shaper lay it out from the right.
    for (auto& r : runs) {
        for (std::size_t i = r.first; i <= r.last; ++i)
            appendUtf8(r.utf8, p.cps[i]);
        TTF_Font* f = faces[static_cast<std::size_t>(r.face)].font;
        prepareFont(f, r, p);
        int w = 0, h = 0;
        if (TTF_SizeUTF8(f, r.utf8.c_str(), &w, &h) == 0) r.width = w;
    }
    return runs;
}

// A font's faces with their fallbacks, resolved and opened once per font, size and resource root.
const std::vector<Face>& facesFor(const std::string& font, int pt) {
    // The order of the list is the order of preference: the requested font, then the fallbacks,
    // then the last resort. The returned reference stays valid while other fonts are added, since
    // map entries do not move, but not past closeFonts.
    auto& cache = fontCaches().faces;
    const std::string root = resourceRoot();
    auto key = std::make_tuple(root, font, pt);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::vector<Face> faces;
    auto addFace = [&](const std::string& path) {
        for (auto& f : faces)
            if (f.path == path) return;
        if (TTF_Font* f = openFont(path, pt)) faces.push_back({path, f});
    };
    addFace(resolveFontPath(font));
    for (const char* name :
         {"/Fonts/DejaVuSans.ttf", "/Fonts/NanumGothic.ttf", "/Fonts/DroidSansFallbackFull.ttf"}) {
        std::error_code ec;
        // Checked first so that an absent fallback is passed over without the warning openFont
        // would log.
        if (std::filesystem::is_regular_file(root + name, ec)) addFace(root + name);
    }
    addFace(kLastResortFont);
    return cache.emplace(key, std::move(faces)).first->second;
}

// The characters a composed text may hold: a clock's, which fonts set side by side without joining or
// kerning them (signs and slashes are kerned in some).
bool composable(std::uint32_t c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ':' || c == ' ';
}

// A character of `face` at its size, drawn once and kept; null when the face cannot draw it.
const Glyph* glyphFor(const Face& face, int pt, std::uint32_t c) {
    auto& cache = fontCaches().glyphs;
    auto key = std::make_tuple(face.path, pt, c);
    // An entry without coverage is an earlier failure and is answered with null, without asking
    // the font again.
    if (auto it = cache.find(key); it != cache.end()) return it->second.coverage ? &it->second : nullptr;
    // Inserted empty before anything can fail, so each early return below leaves the failure
    // remembered. The address handed out stays valid until the cache is cleared.
    Glyph& g = cache[key];
    if (!TTF_GlyphIsProvided32(face.font, c)) return nullptr;
    std::string utf8;
    appendUtf8(utf8, c);
    // The font may still carry the direction and script of the last run laid out with it.
    TTF_SetFontDirection(face.font, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(face.font, "Zzzz");
    int w = 0, h = 0;
    if (TTF_SizeUTF8(face.font, utf8.c_str(), &w, &h) != 0) return nullptr;
    SurfacePtr drawn(TTF_RenderUTF8_Blended(face.font, utf8.c_str(), SDL_Color{255, 255, 255, 255}));
    if (drawn && drawn->format->format != SDL_PIXELFORMAT_ARGB8888)
        drawn.reset(SDL_ConvertSurfaceFormat(drawn.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!drawn) return nullptr;
    // The measured width of the character as a text of its own, in pixels, so the advances of a
    // text simply add up.
    g.advance = w;
    g.coverage = std::move(drawn);
    return &g;
}

// Lays `from` (white coverage) into `to` with its left edge at x, keeping the stronger coverage where
// neighbours overlap.
void mergeCoverage(SDL_Surface* from, SDL_Surface* to, int x, int y0) {
    SDL_LockSurface(from);
    for (int gy = 0; gy < from->h; ++gy) {
        int dy = y0 + gy;
        // Rows and columns outside the target are dropped. A negative row is possible when a
        // fallback face rises higher above the baseline than the primary one.
        if (dy < 0 || dy >= to->h) continue;
        auto* src =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) + gy * from->pitch);
        auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(to->pixels) + dy * to->pitch);
        for (int gx = 0; gx < from->w; ++gx) {
            int dx = x + gx;
            if (dx < 0 || dx >= to->w) continue;
            // Taking the larger value, not the sum, keeps an overlap from growing denser than
            // either glyph. Colour stays white, so the texture can be tinted when drawn.
            Uint32 a = std::max(src[gx] >> 24, dst[dx] >> 24);
            dst[dx] = (a << 24) | 0xffffffu;
        }
    }
    SDL_UnlockSurface(from);
}

int lineWidth(const std::vector<PixelRun>& runs) {
    int w = 0;
    for (auto& r : runs)
        w += r.width;
    return w;
}

} // namespace

// Clears all three maps together: faces hold the pointers just closed, and an entry left behind
// would hand a dead font to the next layout.
void closeFonts() {
    if (!g_fontCacheAlive) return;
    for (auto& [key, f] : fontCache())
        if (f) TTF_CloseFont(f);
    fontCache().clear();
    fontCaches().faces.clear();
    fontCaches().glyphs.clear();
}

void TextObject::setText(const std::string& text) {
    // Setting an equal value costs nothing, so a caller may set the text every frame without
    // causing a new layout.
    if (text == options_.text) return;
    options_.text = text;
    invalidate();
}

void TextObject::setFontSize(double size) {
    if (size == options_.fontSize) return;
    options_.fontSize = size;
    invalidate();
}

void TextObject::setFont(const std::string& font) {
    if (font == options_.font) return;
    options_.font = font;
    invalidate();
}

void TextObject::setAlign(TextAlign align) {
    if (align == options_.align) return;
    options_.align = align;
    invalidate();
}

// Without `draw` this only measures: box size, line count and text width are set, but no texture
// or run list is made. Work is done in whole pixels at the render scale and divided by the scale
// at the end.
void TextObject::layout(bool draw) {
    measured_ = true;
    fromGlyphs_ = false;
    rastered_ = draw;
    raster_.reset();
    rasterX_ = 0;
    runs_.clear();
    lines_ = 0;
    textWidth_ = 0;
    scale_ = std::clamp(display().renderScale(), 0.25, 8.0);
    // Sizes past a screen's height are a mistake in the caller; keep them from exhausting memory.
    double wantPt = options_.fontSize * scale_;
    // Size 16 at scale 1.5 opens the font at 24 points. A size that is not a finite number falls
    // back to 1, as clamping would not catch NaN.
    int pt = std::isfinite(wantPt) ? static_cast<int>(std::lround(std::clamp(wantPt, 1.0, 2000.0))) : 1;

    const std::vector<Face>& faces = facesFor(options_.font, pt);
    // With no usable font the box keeps a plausible size and there is no texture, so drawing does
    // nothing.
    if (faces.empty()) {
        width_ = options_.width;
        height_ = options_.fontSize;
        return;
    }
    TTF_Font* primary = faces[0].font;
    int lineSkip = TTF_FontLineSkip(primary), ascent = TTF_FontAscent(primary);
    // When the short path declines it has changed no member, so the full layout below starts from
    // the values reset above.
    fromGlyphs_ = composed_ && layoutFromGlyphs(draw, faces[0], pt, lineSkip);
    if (fromGlyphs_) return;

    // Paragraphs, their bidi levels and faces.
    std::vector<std::uint32_t> all = decodeUtf8(options_.text);
    std::vector<Paragraph> paras;
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < all.size() && all[end] != '\n')
            ++end;
        Paragraph p;
        // For "ab\ncd" the paragraphs start at 0 and 3. A carriage return becomes a space instead
        // of being removed, so positions within a paragraph still match the whole text.
        p.offset = start;
        for (std::size_t i = start; i < end; ++i)
            if (all[i] != '\r')
                p.cps.push_back(all[i]);
            else
                p.cps.push_back(' ');
        auto n = static_cast<FriBidiStrIndex>(p.cps.size());
        p.types.resize(p.cps.size());
        p.levels.resize(p.cps.size());
        p.face.assign(p.cps.size(), 0);
        if (n > 0) {
            std::vector<FriBidiBracketType> brackets(p.cps.size());
            fribidi_get_bidi_types(p.cps.data(), n, p.types.data());
            fribidi_get_bracket_types(p.cps.data(), n, p.types.data(), brackets.data());
            if (fribidi_get_par_embedding_levels_ex(p.types.data(), brackets.data(), n, &p.dir,
                                                    p.levels.data()) == 0)
                std::fill(p.levels.begin(), p.levels.end(), 0);
        }
        for (std::size_t i = 0; i < p.cps.size(); ++i) {
            FriBidiCharType t = p.types[i];
            // Spaces and combining marks stay with the face before them when it has them.
            // Otherwise a space could split a run, and a mark could be rendered apart from its
            // base letter.
            bool inherit = (t == FRIBIDI_TYPE_WS || t == FRIBIDI_TYPE_NSM) && i > 0;
            if (inherit &&
                TTF_GlyphIsProvided32(faces[static_cast<std::size_t>(p.face[i - 1])].font, p.cps[i])) {
                p.face[i] = p.face[i - 1];
                continue;
            }
            // The first face that has the character wins; if none has it, face 0 remains and draws
            // its own substitute.
            for (std::size_t f = 0; f < faces.size(); ++f)
                if (TTF_GlyphIsProvided32(faces[f].font, p.cps[i])) {
                    p.face[i] = static_cast<int>(f);
                    break;
                }
        }
        paras.push_back(std::move(p));
        // Tested after the paragraph is stored, so an empty text gives one empty line and a final
        // line break gives an empty last line.
        if (end >= all.size()) break;
        start = end + 1;
    }

    // Lines: greedy wrapping at spaces (or between characters of scripts without spaces).
    struct Line {
        std::size_t para, s, e;
        std::vector<PixelRun> runs;
        int width = 0;
    };
    std::vector<Line> lines;
    double wrapPx = options_.width > 0 ? options_.width * scale_ : 0;
    for (std::size_t pi = 0; pi < paras.size(); ++pi) {
        const Paragraph& p = paras[pi];
        std::size_t n = p.cps.size();
        // Each trial lays the whole stretch out again, since joining and kerning make its width
        // differ from the sum of its characters.
        auto measure = [&](std::size_t s, std::size_t e) { return lineWidth(layoutLine(p, faces, s, e)); };
        auto trim = [&](std::size_t s, std::size_t e) {
            while (e > s && p.cps[e - 1] == ' ')
                --e;
            return e;
        };
        std::size_t s = 0;
        if (wrapPx <= 0 || n == 0) {
            lines.push_back({pi, 0, n, {}, 0});
            continue;
        }
        while (s < n) {
            if (measure(s, trim(s, n)) <= wrapPx) {
                lines.push_back({pi, s, trim(s, n), {}, 0});
                break;
            }
            // Zero can stand for "no break found" because a break position is always at least s +
            // 1. With 10-pixel characters and a 70-pixel box, "aaa bbb ccc" fits at breaks 4 and
            // 8, so the line ends at 7 after trimming and the next starts at 8.
            std::size_t best = 0;
            for (std::size_t b = s + 1; b < n; ++b) {
                bool breakable = p.cps[b - 1] == ' ' || isCjk(p.cps[b]) || isCjk(p.cps[b - 1]);
                if (!breakable || p.cps[b] == ' ') continue;
                if (measure(s, trim(s, b)) <= wrapPx)
                    best = b;
                else
                    break;
            }
            std::size_t e;
            if (best == 0) {
                // A word wider than the box is cut between characters.
                e = s + 1;
                // One character is taken whether it fits or not, so the loop always moves on, even
                // in a box narrower than a letter.
                while (e < n && measure(s, e + 1) <= wrapPx)
                    ++e;
                best = e;
            } else {
                e = trim(s, best);
            }
            lines.push_back({pi, s, e, {}, 0});
            s = best;
            while (s < n && p.cps[s] == ' ')
                ++s;
        }
    }
    int maxW = 0;
    for (auto& l : lines) {
        l.runs = layoutLine(paras[l.para], faces, l.s, l.e);
        l.width = lineWidth(l.runs);
        maxW = std::max(maxW, l.width);
    }
    lines_ = static_cast<int>(lines.size());
    textWidth_ = maxW / scale_;
    // The box may be far wider than its lines (a wrap width of a whole screen for a short label): the
    // texture holds only the lines, placed in the box from `rasterX_`.
    double boxPx = wrapPx > 0 ? std::ceil(wrapPx) : maxW;
    auto lineX = [&](const Line& l) {
        return options_.align == TextAlign::Left     ? 0.0
               : options_.align == TextAlign::Center ? std::floor((boxPx - l.width) / 2)
                                                     : boxPx - l.width;
    };
    double originPx = 0;
    for (std::size_t li = 0; li < lines.size(); ++li)
        originPx = li == 0 ? lineX(lines[li]) : std::min(originPx, lineX(lines[li]));
    width_ = boxPx > 0 ? std::max(1.0, boxPx) / scale_ : 0;
    height_ = std::max(1, lineSkip * lines_) / scale_;
    rasterX_ = originPx / scale_;
    if (!draw) return;
    // Comes after the box is set, so an oversized text still reports its size. It also counts as
    // rendered, so drawing does not repeat the layout and warning each frame.
    if (maxW > kMaxTextSide || lineSkip * lines_ > kMaxTextSide) {
        // Nobody reads a text this big; drawing it would only exhaust memory.
        logWarning("Display", "text too large to draw (" + std::to_string(maxW) + " x " +
                                  std::to_string(lineSkip * lines_) +
                                  " pixels): " + options_.text.substr(0, 40));
        return;
    }
    int texW = std::max(1, maxW), texH = std::max(1, lineSkip * lines_);

    SurfacePtr surface = newSurface(texW, texH);
    if (!surface) return;
    SDL_Color white{255, 255, 255, 255};
    for (std::size_t li = 0; li < lines.size(); ++li) {
        Line& l = lines[li];
        const Paragraph& p = paras[l.para];
        double boxX = lineX(l);
        int penX = static_cast<int>(boxX - originPx);
        for (auto& r : l.runs) {
            TTF_Font* f = faces[static_cast<std::size_t>(r.face)].font;
            // Character positions count within the whole text and include the last one; x is
            // measured from the box's left edge in content units, not from the texture's.
            runs_.push_back({static_cast<int>(li), p.offset + r.first, p.offset + r.last,
                             (penX + originPx) / scale_, r.width / scale_, r.rtl,
                             faces[static_cast<std::size_t>(r.face)].path});
            // Needed again although the run was measured before: later runs have since changed the
            // shared font.
            prepareFont(f, r, p);
            SurfacePtr glyphs(TTF_RenderUTF8_Blended(f, r.utf8.c_str(), white));
            if (glyphs && glyphs->format->format != SDL_PIXELFORMAT_ARGB8888)
                glyphs.reset(SDL_ConvertSurfaceFormat(glyphs.get(), SDL_PIXELFORMAT_ARGB8888, 0));
            if (glyphs) {
                // Runs are white; keep the stronger coverage where neighbouring runs overlap.
                int y0 = static_cast<int>(li) * lineSkip + ascent - TTF_FontAscent(f);
                mergeCoverage(glyphs.get(), surface.get(), penX, y0);
            }
            // Moves on by the measured width even if rendering failed, so the following runs keep
            // their places.
            penX += r.width;
        }
    }
    raster_ = std::make_shared<Texture>(std::move(surface), "text");
}

// Returns false to ask for the full layout: one character outside the allowed set, an empty text
// or a line wider than the box is enough. All such exits come before the first member is written.
bool TextObject::layoutFromGlyphs(bool draw, const Face& face, int pt, int lineSkip) {
    std::vector<std::uint32_t> cps = decodeUtf8(options_.text);
    std::vector<const Glyph*> glyphs;
    int lineW = 0;
    for (std::uint32_t c : cps) {
        const Glyph* g = composable(c) ? glyphFor(face, pt, c) : nullptr;
        if (!g) return false;
        glyphs.push_back(g);
        lineW += g->advance;
    }
    const double wrapPx = options_.width > 0 ? options_.width * scale_ : 0;
    if (glyphs.empty() || (wrapPx > 0 && lineW > wrapPx)) return false;
    // As the laid-out text would measure and place its one line.
    const double boxPx = wrapPx > 0 ? std::ceil(wrapPx) : lineW;
    const double lineX = options_.align == TextAlign::Left     ? 0.0
                         : options_.align == TextAlign::Center ? std::floor((boxPx - lineW) / 2)
                                                               : boxPx - lineW;
    lines_ = 1;
    textWidth_ = lineW / scale_;
    width_ = boxPx > 0 ? std::max(1.0, boxPx) / scale_ : 0;
    height_ = std::max(1, lineSkip) / scale_;
    rasterX_ = lineX / scale_;
    if (!draw) return true;
    runs_.push_back({0, 0, cps.size() - 1, lineX / scale_, lineW / scale_, false, face.path});
    SurfacePtr surface = newSurface(std::max(1, lineW), std::max(1, lineSkip));
    // Still true: the text is laid out and measured, it just has no texture to draw.
    if (!surface) return true;
    int penX = 0;
    for (const Glyph* g : glyphs) {
        mergeCoverage(g->coverage.get(), surface.get(), penX, 0);
        penX += g->advance;
    }
    raster_ = std::make_shared<Texture>(std::move(surface), "text");
    return true;
}

void TextObject::draw(Renderer& r, const Affine& world, double opacity) const {
    if (options_.text.empty()) return;
    // Made before the display was up, or the window was resized a lot since: lay out again at the scale
    // it is drawn at, so the text stays sharp. (Every text object is made non-const by newText.)
    double want = std::clamp(display().renderScale(), 0.25, 8.0);
    // Small changes of scale only stretch the texture. One made at scale 2 is kept at 2.2 (ratio
    // 1.1) but laid out again at 2.4 (1.2) or 1.7 (0.85). The new layout takes the current scale,
    // so the ratio returns to 1.
    if (!rastered_ || want / scale_ > 1.15 || want / scale_ < 0.87) const_cast<TextObject*>(this)->layout(true);
    if (!raster_) return;
    // The texture's own width, not the box's, which may be much wider; stretching to the box would
    // distort the letters.
    double w = raster_->pixelWidth() / scale_, left = rasterX_;
    // Both copies go under the text, one unit down and right and one unit up and left, so only
    // their edges show.
    if (embossed_) {
        r.drawTexture(*raster_, nullptr, left + 1, 1, w, height_, world, opacity, highlight_);
        r.drawTexture(*raster_, nullptr, left - 1, -1, w, height_, world, opacity, shadow_);
    }
    r.drawTexture(*raster_, nullptr, left, 0, w, height_, world, opacity, color_);
}

// Needs no new layout, because the colours are applied to the same texture at drawing.
void TextObject::setEmbossColor(const Color& highlight, const Color& shadow) {
    embossed_ = true;
    highlight_ = highlight;
    shadow_ = shadow;
}

std::shared_ptr<TextObject> newEmbossedText(const TextOptions& options) {
    auto t = newText(options);
    t->setEmbossColor({1, 1, 1, 1}, {0, 0, 0, 1});
    return t;
}

// Nothing is laid out here. The parent is used only to insert the text, and the stored options do
// not keep it.
std::shared_ptr<TextObject> newText(const TextOptions& options) {
    auto o = std::make_shared<TextObject>();
    o->options_ = options;
    o->options_.parent = nullptr;
    o->x = options.x;
    o->y = options.y;
    if (options.parent) options.parent->insert(o);
    return o;
}

} // namespace platform
