#include "config.hpp"

#include <algorithm>
#include <cmath>

namespace game::config {

ContentArea contentAreaFor(int pixelWidth, int pixelHeight) {
    double longSide = std::max(pixelWidth, pixelHeight), shortSide = std::min(pixelWidth, pixelHeight);
    if (shortSide <= 0) return {480, 320};
    double a = longSide / shortSide;
    // Portrait terms, then swapped: the game runs in landscape.
    double portraitWidth = a > 1.5 ? 320 : std::ceil(480 / a);
    double portraitHeight = a < 1.5 ? 480 : std::ceil(320 * a);
    return {portraitHeight, portraitWidth};
}

} // namespace game::config
