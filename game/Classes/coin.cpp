#include "Classes/coin.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Race/RaceContext.hpp"
#include "Classes/Utils.hpp"
#include "Configs/EngineConfig.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Log.hpp"

namespace game::coin {

namespace {

// The race's sound table; without one (a test, a race not set up) the file is loaded for this play.
void play(const platform::Sound& given, const std::string& file, Channel from) {
    platform::Audio& audio = platform::audio();
    platform::Sound sound = given ? given : audio.loadSound("Resource/Sounds/" + file);
    int channel = audio.findFreeChannel(channelNumber(from));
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

std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map) {
    auto rec = plankmap::recordFor(instance, "coin");
    if (!rec) return nullptr;
    platform::physics::FixtureDef sensor = plankmap::boundsFixture(*instance);
    sensor.isSensor = true;
    auto body = plankmap::addBody(map, instance, platform::physics::BodyType::Static, {sensor});
    rec->_y = instance->y;
    std::weak_ptr<platform::DisplayObject> weak = instance;
    bob(weak, rec->_y);
    if (!body) return instance;
    std::weak_ptr<plankmap::MapObjectRecord> weakRec = rec;
    int levelId = map.levelId;
    // The race owns the world and so outlives this body's handler.
    const race::SoundTable* sounds = map.race ? &map.race->sounds : nullptr;
    body->onCollision = [weak, weakRec, levelId, sounds](const platform::physics::Collision& c) {
        auto record = weakRec.lock();
        if (c.phase != platform::physics::Phase::Began || !record || record->collected) return;
        auto part = plankmap::carPartOf(c.other);
        if (!part || !part->isPlayer) return;
        record->collected = true;
        if (record->isRed) {
            // A record the level tile has not made yet is made here, so the gem stays taken.
            LevelProgress& progress = carLevelProgress[part->appId][std::to_string(levelId)];
            if (record->gemID >= 1 && record->gemID <= static_cast<int>(progress.gem.size()))
                progress.gem[static_cast<std::size_t>(record->gemID - 1)] = true;
            else
                platform::logWarning("Game",
                                     "red gem " + std::to_string(record->gemID) + " has no progress slot");
            play(sounds ? sounds->redcoin : platform::Sound{}, "redcoin.mp3", Channel::RedGem);
            gems = UserData::addToCounter(gems, EngineConfig.bigGemValue);
        } else {
            play(sounds ? sounds->coin : platform::Sound{}, "coin.mp3", Channel::BlueGem);
            gems = UserData::addToCounter(gems, 1);
        }
        updateGemCounter(false);
        if (auto object = weak.lock()) {
            platform::transitions().cancel(object.get());
            object->removeSelf();
        }
        // The body goes once this step's contacts are handed out, so that the car's own handler still
        // hears this one (its red-gem burst); the taken flag keeps later contacts from counting.
        std::weak_ptr<platform::physics::Body> gemBody = c.self.shared_from_this();
        platform::timers().performWithDelay(0, [gemBody](const platform::TimerEvent&) {
            if (auto b = gemBody.lock()) b->removeSelf();
        });
    };
    return instance;
}

} // namespace game::coin
