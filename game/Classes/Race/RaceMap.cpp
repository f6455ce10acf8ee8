/*
 * Keeps the one installed map loader in a function-local static, empty until setMapLoader fills
 * it.
 */
#include "Classes/Race/RaceMap.hpp"

namespace game::race {

namespace {
MapLoader& loaderSlot() {
    static MapLoader l;
    return l;
}
} // namespace

void setMapLoader(MapLoader loader) {
    loaderSlot() = std::move(loader);
}
const MapLoader& mapLoader() {
    return loaderSlot();
}

} // namespace game::race
