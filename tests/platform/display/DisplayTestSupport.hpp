#pragma once
#include "platform/display/Display.hpp"
#include "platform/display/Resources.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace displaytest {

/// A filled rectangle of a picture made for a test: x, y, w, h and 0xAARRGGBB.
struct Patch {
    int x, y, w, h;
    std::uint32_t argb;
};

/// Writes a PNG of w x h pixels, transparent except for the patches.
inline void writePng(const std::filesystem::path& path, int w, int h, const std::vector<Patch>& patches) {
    std::filesystem::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0);
    for (const Patch& p : patches) {
        SDL_Rect r{p.x, p.y, p.w, p.h};
        SDL_FillRect(s, &r, p.argb);
    }
    IMG_SavePNG(s, path.string().c_str());
    SDL_FreeSurface(s);
}

/// A resource tree in a temporary folder with the system's fonts under Fonts/, and a headless display
/// whose content area maps one unit to one pixel unless a test asks otherwise.
class DisplayFixture : public ::testing::Test {
  protected:
    std::filesystem::path root;

    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("brummo-display-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Fonts");
        for (const char* f : {"dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "nanum/NanumGothic.ttf",
                              "droid/DroidSansFallbackFull.ttf"}) {
            std::filesystem::path src = std::filesystem::path("/usr/share/fonts/truetype") / f;
            std::filesystem::create_symlink(src, root / "Fonts" / src.filename());
        }
        platform::setResourceRoot(root.string());
    }
    void TearDown() override {
        platform::display().stage().removeAll();
        platform::display().shutdown();
        std::filesystem::remove_all(root);
    }
    /// Starts the headless display: pixel size and content size.
    void start(int pw, int ph, double cw, double ch) {
        platform::DisplayConfig c;
        c.headless = true;
        c.pixelWidth = pw;
        c.pixelHeight = ph;
        c.contentWidth = cw;
        c.contentHeight = ch;
        ASSERT_TRUE(platform::display().init(c));
    }
};

/// The screen's pixels in the box (x, y, w, h), row by row.
inline std::vector<std::uint32_t> pixels(int x, int y, int w, int h) {
    std::vector<std::uint32_t> px;
    for (int py = y; py < y + h; ++py)
        for (int pxl = x; pxl < x + w; ++pxl)
            px.push_back(platform::display().pixel(pxl, py));
    return px;
}

/// The largest difference of any colour channel between two equally long lists of pixels.
inline int worstChannelDiff(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int sh : {0, 8, 16})
            worst = std::max(worst, std::abs(int((a[i] >> sh) & 255) - int((b[i] >> sh) & 255)));
    return worst;
}

/// 0xRRGGBB.
inline std::uint32_t rgb(int r, int g, int b) {
    return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

} // namespace displaytest
