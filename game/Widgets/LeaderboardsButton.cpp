/*
 * Draws a framed label with a trophy on its left edge and goes to the leaderboards scene when a
 * press on the frame is released. The leaderboard id is read once, while building, so an id that
 * arrives later has no effect on a button already made.
 */
#include "Widgets/LeaderboardsButton.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Scenes/SceneNames.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <nlohmann/json.hpp>

namespace game::LeaderboardsButton {

void create(platform::Group* parent, double x, double y, const nlohmann::json& sceneParams) {
    auto g = platform::newGroup(parent);
    g->x = x;
    g->y = y;
    g->name = "leaderboardsButton";
    auto box = platform::newRoundedRect(g.get(), 0, 0, 148, 32, 8);
    box->setFillColor(1);
    box->setStrokeColor(77 / 255.0, 64 / 255.0, 65 / 255.0);
    box->strokeWidth = 2;
    platform::newImageRect(g.get(), std::string(paths::kButtons) + "drop_trophy.png", 40, 40)->x = -74;
    auto label = platform::newText({g.get(), Translation::getString(170), 10, 0, 0, paths::kDisplayFontFace,
                                    16, platform::TextAlign::Center});
    label->setFillColor(0);
    // Shrinks a long translation to 118: a text 236 wide gets the scale 0.5. Centred at 10, it
    // then spans -49 to 69, clear of the trophy, which ends at -54, and inside the frame's edge at
    // 74.
    if (label->textWidth() > 118) label->xScale = label->yScale = 118 / label->textWidth();
    // Returning here leaves the box without a touch handler; the group still exists and keeps its
    // place.
    if (db_idV2 <= 0) {
        g->alpha = 0;
        return;
    }
    // The handler outlives this call, so it needs its own copy. Anything but an object, null
    // included, becomes an empty object.
    const nlohmann::json params = sceneParams.is_object() ? sceneParams : nlohmann::json::object();
    platform::DisplayObject* self = box.get();
    box->onTouch = [self, params](const platform::TouchEvent& t) {
        auto& input = platform::input();
        if (t.phase == platform::TouchEvent::Phase::Began) {
            input.setFocus(self, t.id);
        } else if (t.phase == platform::TouchEvent::Phase::Ended && input.focus(t.id) == self) {
            input.setFocus(nullptr, t.id);
            platform::SceneOptions o;
            o.time = 250;
            o.params = params;
            platform::sceneManager().gotoScene(scenes::kLeaderboardsScene, o);
        } else if (t.phase == platform::TouchEvent::Phase::Cancelled) {
            input.setFocus(nullptr, t.id);
        }
        return true;
    };
}

} // namespace game::LeaderboardsButton
