#pragma once
// What the pack installer's and the pack grid's tests share: the string table, a toast layer, the
// scripted network, frames that let the unpacking worker finish, and archives built on the spot.
#include "Configs/TranslationConfig.hpp"
#include "Dynamic_Content/Classes/ContentHandler.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/fs/Zip.hpp"
#include "platform/net/FakeNetwork.hpp"
#include "platform/scene/SceneManager.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace game::test {

// An archive exactly as given, hostile names included.
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    char pattern[] = "/tmp/brummo-zip-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    std::filesystem::path path = dir / "a.zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, content] : entries) {
        if (name.back() == '/') {
            zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::remove_all(dir);
    return s.str();
}

class PackTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        layer = platform::newGroup();
        toastMessagingService::reset();
        toastMessagingService::setLayer({layer.get(), 480, 320});
    }
    void TearDown() override {
        contentHandler::reset();
        toastMessagingService::reset();
        ScreenTest::TearDown();
    }
    /// One frame: the network, then the unpacking worker's result, then timers, transitions, scenes.
    void packFrame() {
        platform::clock().advanceFrame();
        net->poll();
        platform::waitForExtractions();
        platform::eventQueue().drain();
        platform::timers().update();
        platform::transitions().update();
        platform::sceneManager().update();
    }
    void settleFrames(int n) {
        for (int i = 0; i < n; ++i)
            packFrame();
    }
    /// Frames until the clock has moved on by `ms`.
    void settle(double ms) {
        const double end = platform::clock().nowMs() + ms;
        while (platform::clock().nowMs() < end)
            packFrame();
    }

    std::shared_ptr<platform::Group> layer;
    FakeNetworkScope network;
    platform::FakeNetwork* net = network.get();
};

} // namespace game::test
