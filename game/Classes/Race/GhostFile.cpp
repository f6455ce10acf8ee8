/*
 * Records, encodes, finds and replays the chassis path of a run. GhostRecorder gathers poses from
 * the landing on and hands them over as a GhostFile, which encodeGhost turns into JSON text. On
 * the way back, findGhost gets text through the caller's reader and decodeGhost checks it before
 * the samples can feed a GhostReplay. Disk access and logging stay with the caller, since files,
 * errors and messages are returned as values.
 */
#include "Classes/Race/GhostFile.hpp"

#include "Classes/Race/RaceNumbers.hpp"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace game::race {

using nlohmann::json;

std::string ghostFilePath(const std::string& appId, int levelId, const std::string& carAsset) {
    return "ghostData/" + appId + "_lvl" + std::to_string(levelId) + "_" + carAsset + "_user.json";
}

// The order is the priority, because findGhost stops at the first candidate that decodes. The
// first path has the same form as ghostFilePath, so a run written there wins over the others.
std::vector<GhostCandidate> ghostCandidates(const std::string& appId, int levelId,
                                            const std::string& carAsset) {
    const std::string base = appId + "_lvl" + std::to_string(levelId) + "_" + carAsset;
    return {{"ghostData/" + base + "_user.json", false},
            {"ghostData/" + base + ".json", false},
            {"Resource/Levels/ghostData/" + base + ".json", true}};
}

namespace {

// Whole values are written as integers so that the text stays the shortest form ("12", not "12.0").
json number(double v) {
    // Doubles hold every whole number only up to 2^53, about 9.007e15, so larger values stay
    // doubles. The bound also keeps infinities away from the integer cast.
    if (v == std::floor(v) && std::fabs(v) < 9.0e15) return static_cast<std::int64_t>(v);
    return v;
}

bool isNumber(const json& j) {
    return j.is_number() && std::isfinite(j.get<double>());
}

// A missing key is no error, but a key that is present with a non-number, null included, sets
// `error`. The caller tests it only after all fields are read, so a later problem replaces an
// earlier message.
std::optional<double> optionalNumber(const json& data, const char* key, std::string& error) {
    auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    if (!isNumber(*it))
        error = std::string("\"") + key + "\" is not a number";
    else
        return it->get<double>();
    return std::nullopt;
}

} // namespace

std::string encodeGhost(const GhostFile& g) {
    json data = json::object();
    data["map"] = g.map;
    data["car"] = g.car;
    data["time"] = number(g.time);
    if (g.xStart) data["xStart"] = number(*g.xStart);
    if (g.yStart) data["yStart"] = number(*g.yStart);
    if (g.rStart) data["rStart"] = number(*g.rStart);
    json xy = json::array();
    for (const GhostSample& s : g.xy)
        xy.push_back(json::array({number(s.x), number(s.y), number(s.r)}));
    return json{{"data", data}, {"xy", xy}}.dump();
}

GhostDecode decodeGhost(const std::string& text, int carCount) {
    GhostDecode out;
    // The last argument turns parse exceptions off; bad text comes back as a discarded value
    // instead.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        out.error = "not valid JSON";
        return out;
    }
    if (!j.is_object() || !j.contains("data") || !j["data"].is_object()) {
        out.error = "no \"data\" object";
        return out;
    }
    if (!j.contains("xy") || !j["xy"].is_array()) {
        out.error = "no \"xy\" list";
        return out;
    }
    const json& data = j["data"];
    GhostFile g;
    auto integer = [&](const char* key, int& into, bool required) {
        auto it = data.find(key);
        if (it == data.end()) {
            if (required) out.error = std::string("no \"") + key + "\"";
            return;
        }
        // Takes 3 and 3.0 but not 3.5. The range test must come before the cast, since converting
        // a double that does not fit an int is undefined.
        if (!it->is_number_integer() &&
            !(isNumber(*it) && it->get<double>() == std::floor(it->get<double>())))
            out.error = std::string("\"") + key + "\" is not a whole number";
        else if (std::fabs(it->get<double>()) > 1e9)
            out.error = std::string("\"") + key + "\" is out of range";
        else
            into = static_cast<int>(it->get<double>());
    };
    integer("map", g.map, false);
    integer("car", g.car, false);
    if (auto it = data.find("time"); it != data.end()) {
        if (!isNumber(*it))
            out.error = "\"time\" is not a number";
        else
            g.time = it->get<double>();
    }
    g.xStart = optionalNumber(data, "xStart", out.error);
    g.yStart = optionalNumber(data, "yStart", out.error);
    g.rStart = optionalNumber(data, "rStart", out.error);
    if (!out.error.empty()) return out;
    // Indexes count from 1. A file without "car" keeps the default 1, which passes unless the
    // catalogue is empty.
    if (g.car < 1 || g.car > carCount) {
        out.error = "car index " + std::to_string(g.car) + " does not exist";
        return out;
    }
    // One bad sample rejects the whole file; after two good ones the message names sample 3. An
    // empty list is accepted.
    for (const json& s : j["xy"]) {
        if (!s.is_array() || s.size() != 3 || !isNumber(s[0]) || !isNumber(s[1]) || !isNumber(s[2])) {
            out.error = "sample " + std::to_string(g.xy.size() + 1) + " is not three numbers";
            return out;
        }
        g.xy.push_back({s[0].get<double>(), s[1].get<double>(), s[2].get<double>()});
    }
    out.file = std::move(g);
    return out;
}

GhostLookup findGhost(const std::vector<GhostCandidate>& candidates, int carCount, const GhostReader& read) {
    GhostLookup out;
    for (const GhostCandidate& c : candidates) {
        std::optional<std::string> text = read(c);
        if (!text) {
            if (c.inResources) out.lines.push_back({false, "Did not find ghost " + c.path});
            continue;
        }
        out.lines.push_back({false, "Loaded ghost " + c.path});
        GhostDecode d = decodeGhost(*text, carCount);
        if (!d.file) {
            out.lines.push_back({true, "Skipping ghost " + c.path + ": " + d.error});
            continue;
        }
        out.file = std::move(d.file);
        out.path = c.path;
        return out;
    }
    return out;
}

void GhostRecorder::land(double x, double y, double r) {
    // Landing again restarts the recording, so the start pose and the first sample stay the same.
    samples_.clear();
    start_ = {floorTenth(x), floorTenth(y), floorTenth(r)};
    samples_.push_back(start_);
}

void GhostRecorder::sample(double x, double y, double r) {
    samples_.push_back({floorTenth(x), floorTenth(y), floorTenth(r)});
}

GhostFile GhostRecorder::file(int map, int car, double time) const {
    GhostFile g;
    g.map = map;
    g.car = car;
    g.time = time;
    g.xStart = start_.x;
    g.yStart = start_.y;
    g.rStart = start_.r;
    g.xy = samples_;
    return g;
}

std::optional<GhostReplay::Pose> GhostReplay::step() {
    if (!running_ || done_) return std::nullopt;
    ++frame_;
    const std::size_t n = static_cast<std::size_t>(frame_);
    // The frame number counts from 1, so three samples give three poses and the fourth call ends
    // the replay. After that, start() has no effect because `done_` stays set.
    if (n > samples_.size()) {
        done_ = true;
        running_ = false;
        return std::nullopt;
    }
    Pose p;
    p.at = samples_[n - 1];
    // Both wheels turn 2 degrees per map unit: x going from 100 to 103.5 gives 7, and moving left
    // gives a negative turn. The first frame has no earlier sample and keeps 0.
    if (n > 1) p.wheelTurn = (p.at.x - samples_[n - 2].x) * 2;
    return p;
}

} // namespace game::race
