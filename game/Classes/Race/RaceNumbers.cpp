#include "Classes/Race/RaceNumbers.hpp"

#include <charconv>
#include <cmath>

namespace game::race {

double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}

double roundHalfUp(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::floor(v * f + 0.5) / f;
}

double floorTenth(double v) {
    // Dividing (not multiplying by 0.1) gives the double nearest the decimal tenth, so the
    // shortest text of a sample is "0.3", not "0.30000000000000004".
    const double r = std::floor(v * 10.0) / 10.0;
    return r == 0 ? 0.0 : r;
}

std::string formatNumber(double v) {
    if (v == 0) return "0";
    // Fixed notation: the shortest form would write 100000 as "1e+05", which no endpoint reads as a number.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

} // namespace game::race
