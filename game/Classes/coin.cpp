#include "Classes/coin.hpp"

#include "Classes/Globals.hpp"
#include "Configs/EngineConfig.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Log.hpp"

#include <map>

namespace game::coin {

namespace {

std::function<void()>& gemCounterUpdate() {
    static std::function<void()> update;
    return update;
}

// The two gem sounds, loaded once per audio backend.
void play(const std::string& file, int fromChannel) {
    static std::map<const platform::Audio*, std::map<std::string, platform::Sound>> cache;
    platform::Audio& audio = platform::audio();
    auto& sound = cache[&audio][file];
    if (!sound) sound = audio.loadSound("Resource/Sounds/" + file);
    int channel = audio.findFreeChannel(fromChannel);
    if (channel > 0) audio.play(sound, channel);
}

void bob(const std::weak_ptr<platform::DisplayObject>& weak, double restingY) {
    auto object = weak.lock();
    if (!object || object->removed()) return;
    platform::TransitionParams p;
    p.values = {{platform::Property::Y, restingY - 10}};
    p.time = 1000;
    p.easing = platform::easing::outBounce;
    p.onComplete = [weak, restingY](platform::DisplayObject&) { bob(weak, restingY); };
    platform::transitions().from(object, std::move(p));
}

} // namespace

void setGemCounterUpdate(std::function<void()> update) {
    gemCounterUpdate() = std::move(update);
}

std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map) {
    if (!instance) {
        platform::logError("Game", "ERROR: Expected display object");
        return nullptr;
    }
    auto rec = std::dynamic_pointer_cast<plankmap::MapObjectRecord>(instance->record);
    if (!rec) {
        rec = std::make_shared<plankmap::MapObjectRecord>();
        rec->type = "coin";
        rec->object = instance;
        instance->record = rec;
    }
    platform::physics::FixtureDef sensor = plankmap::boundsFixture(*instance);
    sensor.isSensor = true;
    auto body = plankmap::addBody(map, instance, platform::physics::BodyType::Static, {sensor});
    rec->_y = instance->y;
    std::weak_ptr<platform::DisplayObject> weak = instance;
    bob(weak, rec->_y);
    if (!body) return instance;
    std::weak_ptr<plankmap::MapObjectRecord> weakRec = rec;
    int levelId = map.levelId;
    body->onCollision = [weak, weakRec, levelId](const platform::physics::Collision& c) {
        auto rec = weakRec.lock();
        if (c.phase != platform::physics::Phase::Began || !rec || rec->collected) return;
        auto part = plankmap::carPartOf(c.other);
        if (!part || !part->isPlayer) return;
        rec->collected = true;
        if (rec->isRed) {
            // A record the level tile has not made yet is made here, so the gem stays taken.
            LevelProgress& progress = carLevelProgress[part->appId][std::to_string(levelId)];
            if (rec->gemID >= 1 && rec->gemID <= static_cast<int>(progress.gem.size()))
                progress.gem[static_cast<std::size_t>(rec->gemID - 1)] = true;
            else
                platform::logWarning("Game",
                                     "red gem " + std::to_string(rec->gemID) + " has no progress slot");
            play("redcoin.mp3", 6);
            gems += EngineConfig.bigGemValue;
        } else {
            play("coin.mp3", 5);
            gems += 1;
        }
        if (auto& update = gemCounterUpdate()) update();
        if (auto object = weak.lock()) {
            platform::transitions().cancel(object.get());
            object->removeSelf();
        }
        c.self.removeSelf();
    };
    return instance;
}

} // namespace game::coin
