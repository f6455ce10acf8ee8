#include "Classes/Device.hpp"

namespace game {

DeviceFacts& device() {
    static DeviceFacts facts;
    return facts;
}

} // namespace game
