#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace game::race {

/// One chassis pose of a ghost run: map units and degrees, each floored to a tenth when recorded.
struct GhostSample {
    double x = 0, y = 0, r = 0;
    bool operator==(const GhostSample&) const = default;
};

/// A stored run ("ghostData/<pack>_lvl<level>_<car>_user.json").
struct GhostFile {
    int map = 0;
    int car = 1; ///< catalogue index; 1 when the file does not say
    double time = 0;
    std::optional<double> xStart, yStart, rStart;
    std::vector<GhostSample> xy;
};

/// The relative path of the ghost file a run of this pack, level and car writes.
std::string ghostFilePath(const std::string& appId, int levelId, const std::string& carAsset);
/// The lookup order: the user's file, the same name without "_user" (both in the documents folder),
/// then the one shipped in the resources. `inResources` says where each lies.
struct GhostCandidate {
    std::string path;
    bool inResources = false;
};
std::vector<GhostCandidate> ghostCandidates(const std::string& appId, int levelId,
                                            const std::string& carAsset);

/// The file's JSON text, numbers in their shortest form.
std::string encodeGhost(const GhostFile& g);
/// Reads a ghost file; the error says what was wrong with it. `carCount` is the catalogue's size.
struct GhostDecode {
    std::optional<GhostFile> file;
    std::string error;
};
GhostDecode decodeGhost(const std::string& text, int carCount);

/// The first usable candidate. `read` gives a file's text or nothing; every candidate that is missing,
/// unreadable or broken is skipped and noted in `lines` (level, text) for the caller's logger.
struct GhostLookup {
    std::optional<GhostFile> file;
    std::string path;
    struct Line {
        bool warning = false;
        std::string text;
    };
    std::vector<Line> lines;
};
using GhostReader = std::function<std::optional<std::string>(const GhostCandidate&)>;
GhostLookup findGhost(const std::vector<GhostCandidate>& candidates, int carCount, const GhostReader& read);

/// The race's recording of the player's chassis.
class GhostRecorder {
  public:
    void clear() { samples_.clear(); }
    /// The landing: the first sample and the start pose.
    void land(double x, double y, double r);
    void sample(double x, double y, double r);
    const std::vector<GhostSample>& samples() const { return samples_; }
    GhostSample startPos() const { return start_; }
    /// The run as a ghost file.
    GhostFile file(int map, int car, double time) const;

  private:
    std::vector<GhostSample> samples_;
    GhostSample start_;
};

/// Replay of a loaded run, one sample per frame while started.
class GhostReplay {
  public:
    explicit GhostReplay(std::vector<GhostSample> samples = {}) : samples_(std::move(samples)) {}
    void start() { running_ = !done_; }
    void stop() { running_ = false; }
    bool running() const { return running_; }
    /// True once the samples ran out: the ghost stays at its last pose.
    bool done() const { return done_; }

    struct Pose {
        GhostSample at;
        double wheelTurn = 0; ///< degrees both wheels turn on this frame
    };
    /// One frame: the next pose, or nothing when stopped or past the last sample.
    std::optional<Pose> step();
    int frame() const { return frame_; }

  private:
    std::vector<GhostSample> samples_;
    int frame_ = 0;
    bool running_ = false;
    bool done_ = false;
};

} // namespace game::race
