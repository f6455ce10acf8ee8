#include "Classes/Utils.hpp"

#include "Classes/Globals.hpp"
#include "Configs/CarConfig.hpp"

#include <cmath>
#include <cstdio>

namespace game {

std::string getTimerString(double ms, bool highPrecision) {
    if (!(ms > 0)) ms = 0; // also NaN
    long long whole = static_cast<long long>(std::floor(ms));
    long long minutes = whole / 60000;
    long long seconds = (whole / 1000) % 60;
    long long rest = whole % 1000;
    char text[64];
    if (minutes != 0)
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%2lld", seconds);
    std::string out = text;
    if (highPrecision)
        std::snprintf(text, sizeof text, ".%03lld", rest);
    else
        std::snprintf(text, sizeof text, ".%02lld", rest / 10);
    return out + text;
}

std::string getAssetName(std::string_view assetType, std::optional<int> index) {
    if (assetType == "driver") {
        const DriverEntry* d = CarConfig.driver(index.value_or(driverIndex));
        if (d) return driverAssetName(*d);
    } else {
        const CarEntry* c = CarConfig.car(index.value_or(carIndex));
        if (c) return carAssetName(*c);
    }
    LOGGER.warning("Game", "No asset for", std::string(assetType), index.value_or(-1));
    return "";
}

std::string urlEncode(std::string_view str) {
    std::string crlf;
    for (char c : str) {
        if (c == '\n')
            crlf += "\r\n";
        else if (c == '\\')
            crlf += '-';
        else
            crlf += c;
    }
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : crlf) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (c == ' ')
            out += '+';
        else if (plain)
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> urlEncode(const std::optional<std::string>& str) {
    if (!str) return std::nullopt;
    return urlEncode(std::string_view(*str));
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    if (separator.empty()) return {std::string(text)};
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

} // namespace game
