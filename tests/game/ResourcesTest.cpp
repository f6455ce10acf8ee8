// The packaged resources: every file the game asks for by name must be in the built tree, decode, and
// come at the size the screens draw it at; a missing picture or sound is a bug, never a fallback.
#include "Classes/com/fernhollow/LevelFormat.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_mixer.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The directory is fixed when the test is compiled; the relative paths below are joined to it.
const fs::path kRoot(BRUMMO_RESOURCE_DIR);

// Lets unique_ptr release surfaces through SDL, which allocated them; plain delete would be wrong
// here.
struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// A missing or undecodable file gives an empty pointer, not an exception, so callers must test the
// result before reading its size. IMG_GetError then tells the reason.
Surface loadImage(const fs::path& p) {
    return Surface(IMG_Load(p.string().c_str()));
}

fs::path variant(const std::string& path, const char* suffix) {
    const auto dot = path.rfind('.');
    return kRoot / (path.substr(0, dot) + suffix + path.substr(dot));
}

// Parsing runs with exceptions off, so a missing file, read as empty input, and a malformed one
// both come back as a discarded value. Callers assert on is_discarded before they look inside.
nlohmann::json readJson(const fs::path& p) {
    std::ifstream in(p);
    return nlohmann::json::parse(in, nullptr, false);
}

const std::vector<std::string> kThemes = {"grass", "candy",    "castle",  "desert",
                                          "ice",   "mountain", "mushroom"};
// Every theme folder holds the backdrop, the ground fill and each tile the level loader reads per theme.
std::vector<std::string> themeFiles() {
    std::vector<std::string> files = {"parallax.png", "groundFill.png"};
    // Taken from the loader's own list, so a tile added there is at once required in all seven
    // themes.
    for (const std::string& t : plankmap::themedTiles())
        files.push_back(t);
    return files;
}

// Pictures with the content size the game draws them at (0 = drawn at any size the caller picks).
struct Picture {
    std::string path;
    // Sizes are in pixels of the plain file, the one without a density suffix. A width of 0
    // switches off the height check as well, so both are given or neither.
    double w, h;
};

// Joins three groups: the fixed names, the files of each theme, and the thumbnails and backgrounds
// of the two bundled packs. Fractional sizes are kept as drawn, because the test allows a pixel of
// difference: 204.8 accepts a file 204 or 205 wide.
std::vector<Picture> namedPictures() {
    std::vector<Picture> p = {
        {"Resource/Images/Backgrounds/Logo_color_medium.png", 204.8, 132.6},
        {"Resource/Images/Backgrounds/enviro.jpg", 409.6, 293.2},
        {"Resource/Images/Backgrounds/floor.jpg", 0, 0},
        {"Resource/Images/Backgrounds/floor_menuscene.jpg", 0, 0},
        {"Resource/Images/Backgrounds/overlay.png", 0, 0},
        {"Resource/Images/Buttons/game_home.png", 0, 0},
        {"Resource/Images/Buttons/game_reset.png", 0, 0},
        {"Resource/Images/Buttons/game_right.png", 0, 0},
        {"Resource/Images/Buttons/game_left.png", 0, 0},
        {"Resource/Images/Buttons/playbutton.png", 0, 0},
        {"Resource/Images/Buttons/up.png", 80, 80},
        {"Resource/Images/Buttons/left.png", 80, 80},
        {"Resource/Images/Buttons/right.png", 80, 80},
        {"Resource/Images/Buttons/close.png", 0, 0},
        {"Resource/Images/Buttons/cogwheel.png", 0, 0},
        {"Resource/Images/Buttons/facebook.png", 60, 60},
        {"Resource/Images/Buttons/lock.png", 35, 46},
        {"Resource/Images/Buttons/stopwatch.png", 31.2, 31.2},
        {"Resource/Images/Buttons/attr_speed.png", 0, 0},
        {"Resource/Images/Buttons/attr_accel.png", 0, 0},
        {"Resource/Images/Buttons/attr_jump.png", 0, 0},
        {"Resource/Images/Buttons/checkYes.png", 0, 0},
        {"Resource/Images/Buttons/checkNo.png", 0, 0},
        {"Resource/Images/Buttons/downloadbutton.png", 64, 64},
        {"Resource/Images/Buttons/drop_trophy.png", 40, 40},
        {"Resource/Images/Buttons/loading.png", 120, 120},
        {"Resource/Images/Buttons/bubble.png", 371.025, 118.575},
        {"Resource/Images/Buttons/badge_apple.png", 142.12, 42.24},
        {"Resource/Images/Buttons/badge_google.png", 141, 42},
        {"Resource/Images/Buttons/badge_amazon.png", 132, 38.5},
        // the mascots are sheets of two frames side by side
        {"Resource/Images/Buttons/fairytale_unicorn_256.png", 512, 242},
        {"Resource/Images/Buttons/halloween_cat_256.png", 416, 256},
        {"Resource/Images/Buttons/winter_santa_256.png", 346, 256},
        {"Resource/Images/Tiles/gemBlueStroked.png", 0, 0},
        {"Resource/Images/Tiles/gemRedStroked.png", 0, 0},
        {"Resource/Images/Particles/droplet.png", 0, 0},
        {"Resource/Images/Fallback/missingLevel.png", 0, 0},
        {"Resource/Images/Game/icecream.png", 163, 106},
        {"Resource/Images/Game/ambulance.png", 155, 109},
        {"Resource/Images/Game/firetruck.png", 173, 103.5},
        {"Resource/Images/Game/police.png", 165, 96},
        {"Resource/Images/Game/ufo.png", 159.5, 95},
        {"Resource/Images/Game/sled.png", 155, 118},
        {"Resource/Images/Game/sledFull.png", 155, 118},
        {"Resource/Images/Game/icecreamMask.png", 163, 39.5},
        {"Resource/Images/Game/ambulanceMask.png", 155, 46},
        {"Resource/Images/Game/firetruckMask.png", 173, 43},
        {"Resource/Images/Game/policeMask.png", 165, 34.5},
        {"Resource/Images/Game/ufoMask.png", 159.5, 60.5},
        {"Resource/Images/Game/sledMask.png", 155, 118},
        {"Resource/Images/Game/wheel.png", 0, 0},
        {"Resource/Images/Game/wheelBig.png", 0, 0},
        {"Resource/Images/Game/hiddenwheel.png", 0, 0},
        {"Resource/Images/Game/cat.png", 62.5, 62.5},
        {"Resource/Images/Game/girl.png", 50.5, 49.5},
        {"Resource/Images/Game/pizza.png", 620.0 / 9, 625.0 / 9},
        {"Resource/Images/Game/fireman.png", 42, 58.5},
        {"Resource/Images/Game/dino.png", 106.5, 62.5},
        {"Resource/Images/Game/alien.png", 55.5, 54},
        {"Resource/Images/Game/robot.png", 66.5, 67},
        {"Resource/Images/Game/santa.png", 66, 60.5},
        {"Resource/Images/Game/avatarCat.png", 256, 320},
        {"Resource/Images/Game/avatarGirl.png", 256, 320},
        {"Resource/Images/Game/avatarPizza.png", 256, 320},
        {"Resource/Images/Game/avatarFirefighter.png", 256, 320},
        {"Resource/Images/Game/avatarDino.png", 305.1, 288},
        {"Resource/Images/Game/avatarAlien.png", 256, 320},
        {"Resource/Images/Game/avatarRobot.png", 180, 320},
        {"Resource/Images/Game/avatarSanta.png", 256, 320},
        {"Resource/Images/Tiles/Themes/candy/mudFill.png", 64, 64},
        {"Resource/Images/Tiles/Themes/candy/mudFillSolid.png", 64, 64},
        {"Dynamic_Content/Resource/Icons_Menu/defaulticon.jpg", 0, 0},
        {"Promo/Bundle/Images/defaulticon.png", 0, 0},
        {"Promo/Bundle/Images/defaultpromoicon.jpg", 0, 0},
        {"Promo/Images/header.png", 1200, 90},
    };
    for (const auto& theme : kThemes) {
        for (const auto& f : themeFiles()) {
            const std::string path = "Resource/Images/Tiles/Themes/" + theme + "/" + f;
            if (f == "groundFill.png")
                p.push_back({path, 64, 64}); // repeats every 64 x 64 map pixels
            else if (f == "ramp.png")
                p.push_back({path, 208, 96}); // the shapes' design sizes
            else if (f == "hill.png")
                p.push_back({path, 176, 80});
            else
                p.push_back({path, 0, 0});
        }
    }
    // Each pack adds ten pictures: thumbnails "Levels/1.png" to "Levels/8.png" and two
    // backgrounds. The eight per pack agree with the total of 16 levels counted further down.
    for (const char* pack : {"se.quorvel.trundlewop", "se.quorvel.trundlewop2"}) {
        const std::string base = std::string("Resource/") + pack + "/";
        for (int n = 1; n <= 8; ++n)
            p.push_back({base + "Levels/" + std::to_string(n) + ".png", 140, 160});
        p.push_back({base + "Backgrounds/floor_levelscene.jpg", 0, 0});
        p.push_back({base + "Backgrounds/overlay.png", 0, 0});
    }
    return p;
}

// Every picture needs three files, the plain one and its "@2x" and "@4x" variants. A file that
// fails to decode ends the whole test, because its size can't be read, so later pictures go
// unchecked until it is repaired. A wrong size is only recorded and the loop goes on.
TEST(ResourcesTest, EveryNamedPictureDecodesAtItsSizeWithDenserVariants) {
    for (const auto& pic : namedPictures()) {
        SCOPED_TRACE(pic.path);
        const auto one = loadImage(kRoot / pic.path);
        ASSERT_TRUE(one) << IMG_GetError();
        if (pic.w > 0) {
            // the rasteriser rounds fractional content sizes to whole pixels
            EXPECT_LE(std::abs(one->w - pic.w), 1.0);
            EXPECT_LE(std::abs(one->h - pic.h), 1.0);
        }
        // The variants are measured against the plain file's real size, so this also covers
        // pictures with no fixed size. The tolerance grows with the scale, since a rounded pixel
        // is multiplied too: 31.2 is stored as 31, and a "@4x" file of 125 differs from 4 * 31 =
        // 124 by 1, within the 4 allowed.
        for (const auto& [suffix, scale] : {std::pair{"@2x", 2}, std::pair{"@4x", 4}}) {
            const auto dense = loadImage(variant(pic.path, suffix));
            ASSERT_TRUE(dense) << suffix << ": " << IMG_GetError();
            EXPECT_LE(std::abs(dense->w - scale * one->w), scale);
            EXPECT_LE(std::abs(dense->h - scale * one->h), scale);
        }
    }
}

// A picture that tiles must not be blank: a transparent or single-colour file would pass the size check.
TEST(ResourcesTest, PicturesHoldADrawing) {
    for (const char* path :
         {"Resource/Images/Game/firetruck.png", "Resource/Images/Buttons/game_home.png",
          "Resource/Images/Tiles/Themes/ice/parallax.png", "Resource/Images/Backgrounds/enviro.jpg"}) {
        SCOPED_TRACE(path);
        const auto img = loadImage(kRoot / path);
        ASSERT_TRUE(img);
        // Brings JPEG and PNG sources to the same four bytes per pixel, which the offset
        // arithmetic below relies on.
        Surface rgba(SDL_ConvertSurfaceFormat(img.get(), SDL_PIXELFORMAT_RGBA32, 0));
        ASSERT_TRUE(rgba);
        std::set<Uint32> colours;
        const auto* px = static_cast<const Uint8*>(rgba->pixels);
        // Every third pixel of every third row is enough to find variety at about a ninth of the
        // work. Rows are stepped by pitch, which counts bytes and may be larger than width times
        // four.
        for (int y = 0; y < rgba->h; y += 3)
            for (int x = 0; x < rgba->w; x += 3)
                colours.insert(*reinterpret_cast<const Uint32*>(px + y * rgba->pitch + x * 4));
        // A single-colour or fully blank picture yields one value; at least 21 are needed to pass.
        EXPECT_GT(colours.size(), 20u);
    }
}

// Every tile image a bundled level names, after the theme remap the loader applies, and every fill texture.
TEST(ResourcesTest, EveryPictureTheBundledLevelsNameExists) {
    int levels = 0;
    for (const char* pack : {"se.quorvel.trundlewop", "se.quorvel.trundlewop2"}) {
        for (const auto& entry : fs::directory_iterator(kRoot / "Resource" / pack / "Levels")) {
            // The same folder holds the level thumbnails, which are not maps.
            if (entry.path().extension() != ".json") continue;
            SCOPED_TRACE(entry.path().string());
            const auto map = readJson(entry.path());
            ASSERT_FALSE(map.is_discarded());
            ++levels;
            // A map without a "theme" property counts as grass. The theme has to be settled before
            // the tilesets and objects are read, because both kinds of path depend on it.
            std::string theme = "grass";
            for (const auto& prop : map.value("properties", nlohmann::json::array()))
                if (prop.value("name", "") == "theme") theme = prop.value("value", theme);
            for (const auto& ts : map.value("tilesets", nlohmann::json::array())) {
                for (const auto& tile : ts.value("tiles", nlohmann::json::array())) {
                    const std::string stored = tile.value("image", "");
                    const std::string image = plankmap::remapTilePath(stored, theme);
                    // An empty result needs its own failure: joined to the root it would name the
                    // "Resource" folder itself, which exists, and the check below would pass.
                    if (image.empty()) ADD_FAILURE() << "tile image path too short: " << stored;
                    EXPECT_TRUE(fs::exists(kRoot / "Resource" / image)) << image;
                }
            }
            for (const auto& layer : map.value("layers", nlohmann::json::array())) {
                for (const auto& obj : layer.value("objects", nlohmann::json::array())) {
                    // Objects without a property list have no fill to check. The contains test
                    // comes first because indexing a const json with an absent key is undefined.
                    if (!obj.contains("properties") || !obj["properties"].is_array()) continue;
                    for (const auto& prop : obj["properties"]) {
                        if (prop.value("name", "") != "fill") continue;
                        // Fill paths are relative to "Images/Tiles", while the tile images above
                        // are relative to "Resource".
                        const std::string fill = plankmap::fillImagePath(prop.value("value", ""), theme);
                        EXPECT_TRUE(fs::exists(kRoot / "Resource/Images/Tiles" / fill)) << fill;
                    }
                }
            }
        }
    }
    // Two packs of eight levels. Without this count, a folder that had lost its maps would pass
    // with nothing checked.
    EXPECT_EQ(levels, 16);
}

// Catalogue icons are found by package name plus ".jpg", and entries whose source is
// "advertisement" are skipped. Promotion pictures are named in the configuration itself. Here the
// pictures only have to decode; no size is compared.
TEST(ResourcesTest, PackAndPromoPicturesForTheCatalogueAndTheFallbackConfiguration) {
    const auto content = readJson(kRoot / "Dynamic_Content/Resource/Config/content.json");
    ASSERT_FALSE(content.is_discarded());
    for (const auto& app : content.at("apps")) {
        if (app.value("source", "") == "advertisement") continue;
        const std::string icon =
            "Dynamic_Content/Resource/Icons_Menu/" + app.at("package").get<std::string>() + ".jpg";
        EXPECT_TRUE(loadImage(kRoot / icon)) << icon;
    }
    const auto promo = readJson(kRoot / "Promo/Bundle/promoConfig.json");
    ASSERT_FALSE(promo.is_discarded());
    // A set, because apps and sections may share a picture: each name is decoded once, and the
    // minimum below counts distinct files.
    std::set<std::string> files;
    for (const auto& app : promo.at("apps")) {
        for (const char* key : {"icon", "promoicon"})
            if (app.contains(key)) files.insert(app[key].get<std::string>());
    }
    for (const char* section : {"mainmenu", "moregames", "thankyou"})
        if (promo.contains(section) && promo[section].contains("background"))
            files.insert(promo[section]["background"].get<std::string>());
    EXPECT_GE(files.size(), 10u);
    for (const auto& f : files)
        EXPECT_TRUE(loadImage(kRoot / "Promo/Bundle/Images" / f)) << f;
}

// The mixer has to be open before anything is loaded, since SDL_mixer converts each sound to the
// format of the open device. A machine with no usable audio driver fails at these first two steps.
TEST(ResourcesTest, EverySoundPlays) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    std::vector<std::string> sounds = {
        "splash1.mp3",     "splash2.mp3",    "coin.mp3",           "redcoin.mp3",    "multicoin5.mp3",
        "multicoin10.mp3", "star_tadaa.mp3", "levelCompleted.mp3", "navigation.mp3", "navigationBlocked.mp3",
        "rate.mp3",        "santa.mp3",      "lion1.mp3",          "water.mp3"};
    // One selection sound for each of the six vehicles, giving names such as "select_ufo.mp3".
    for (const char* car : {"icecream", "ambulance", "firetruck", "police", "ufo", "sled"})
        sounds.push_back(std::string("select_") + car + ".mp3");
    for (const char* wav :
         {"engine_voice_high.wav", "engine_voice.wav", "engine_voice_low.wav", "engine_ufo.wav",
          "engine_sled.wav", "jump_voice_high.wav", "jump_voice_low.wav", "jump_ufo.wav"})
        sounds.push_back(wav);
    std::vector<std::string> paths;
    for (const auto& s : sounds)
        paths.push_back("Resource/Sounds/" + s);
    // Pack music is loaded whole, like an effect, so it comes under the same 30-second limit.
    for (const char* pack : {"se.quorvel.trundlewop", "se.quorvel.trundlewop2"})
        paths.push_back(std::string("Resource/") + pack + "/Sounds/music1.mp3");
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        Mix_Chunk* chunk = Mix_LoadWAV((kRoot / path).string().c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        // alen is the converted length in bytes, and the divisor is the requested format: 44100
        // frames * 2 channels * 2 bytes = 176400 bytes a second. The lower limit of 0.05 s is
        // therefore 8820 bytes, which catches files that decode to almost nothing.
        const double seconds = chunk->alen / (44100.0 * 2 * 2);
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 30.0); // effects stay short; pack music loops
        Mix_FreeChunk(chunk);
    }
    // Closed in the reverse order of opening, after each chunk has been freed.
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The size floor catches empty or cut-off files, and file_size throws for a missing one, which
// also fails the test. The licence sits beside its font with the extension replaced:
// "Fonts/DejaVuSans.ttf" needs "Fonts/DejaVuSans.LICENSE.txt".
TEST(ResourcesTest, FontsUnderTheNamesTheGameAsksForWithTheirLicences) {
    for (const char* font :
         {"DoodleRound.ttf", "RobotoMono-Regular.ttf", "Fonts/DejaVuSans.ttf", "Fonts/DejaVuSans-Bold.ttf",
          "Fonts/NanumGothic.ttf", "Fonts/DroidSansFallbackFull.ttf"}) {
        SCOPED_TRACE(font);
        EXPECT_GT(fs::file_size(kRoot / font), 10000u);
        const std::string name(font);
        EXPECT_TRUE(fs::exists(kRoot / (name.substr(0, name.rfind('.')) + ".LICENSE.txt")));
    }
}

// Entries in "packs" are held to 17 languages and those of the other categories to 20. The pack
// list lacks ko, br, ar and id but has no, so neither list contains the other and a new language
// may have to go into both.
TEST(ResourcesTest, StringTableHasEveryLanguageForEveryKey) {
    const auto table = readJson(kRoot / "Resource/Config/TranslationConfig.json");
    ASSERT_FALSE(table.is_discarded());
    const std::vector<std::string> langs = {"en", "ja", "es", "ko", "de", "ru", "zh_tw", "fr", "pt", "br",
                                            "ar", "it", "nl", "tr", "da", "cs", "zh_cn", "pl", "sv", "id"};
    // Pack titles come in their own set of languages; the other languages read the English title.
    const std::vector<std::string> packLangs = {"en", "ja", "es", "no", "de", "ru",    "zh_tw", "fr", "pt",
                                                "it", "nl", "tr", "da", "cs", "zh_cn", "pl",    "sv"};
    int keys = 0;
    for (const auto& [category, entries] : table.items()) {
        for (const auto& [key, texts] : entries.items()) {
            SCOPED_TRACE(category + "." + key);
            ++keys;
            for (const auto& lang : category == "packs" ? packLangs : langs) {
                // Asserted, not just expected, because the next statement indexes the same key and
                // needs it to be there.
                ASSERT_TRUE(texts.contains(lang)) << lang;
                EXPECT_FALSE(texts[lang].get<std::string>().empty()) << lang;
            }
        }
    }
    EXPECT_GE(keys, 50);
    // These values are addresses, not prose, so each language's text must also begin with "http".
    for (const auto& [lang, url] : table.at("userConsent").at("quorvelurl").items())
        EXPECT_EQ(url.get<std::string>().rfind("http", 0), 0u) << lang;
    // The third pack's title is required too, although its files lie outside the resource tree, as
    // the last test shows.
    for (const char* pack : {"se.quorvel.trundlewop", "se.quorvel.trundlewop2", "se.quorvel.trundlewop3"})
        EXPECT_TRUE(table.at("packs").contains(pack)) << pack;
}

// The analytics tracker reads the user agent from the address this page asks for.
TEST(ResourcesTest, UserAgentPageReportsTheAgent) {
    std::ifstream in(kRoot / "Libs/GoogleAnalytics/ua.html");
    ASSERT_TRUE(in);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Matches the page's source text exactly, so even a change of spacing in that expression fails
    // here.
    EXPECT_NE(page.find("userAgent=\" + encodeURIComponent(navigator.userAgent)"), std::string::npos);
}

// The downloadable pack's archive content: its installer counts every ".png" in "Levels" as a level.
TEST(ResourcesTest, DownloadablePackHoldsOneThumbnailPerLevel) {
    // The pack lies in a "packs" folder next to the resource directory. parent_path would only
    // drop a trailing slash, so the root has to be given without one.
    const fs::path pack = kRoot.parent_path() / "packs" / "se.quorvel.trundlewop3";
    int pngs = 0;
    for (const auto& entry : fs::directory_iterator(pack / "Levels"))
        if (entry.path().filename().string().find(".png") != std::string::npos) ++pngs;
    EXPECT_EQ(pngs, 8);
    for (const char* f : {"Backgrounds/floor_levelscene.jpg", "Backgrounds/overlay.png", "Sounds/music1.mp3"})
        EXPECT_TRUE(fs::exists(pack / f)) << f;
}

} // namespace
