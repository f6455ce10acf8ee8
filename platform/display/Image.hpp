#pragma once
#include "platform/display/DisplayObject.hpp"
#include "platform/display/Filters.hpp"
#include "platform/display/Renderer.hpp"
#include "platform/display/Resources.hpp"
#include <cstdint>

#include <SDL_rect.h>
#include <memory>
#include <string>
#include <vector>

namespace platform {

/// A loaded picture: the file variant chosen for the content scale and its pixels per content unit.
struct Picture {
    std::shared_ptr<Texture> texture; ///< null when the file is missing or unreadable
    double factor = 1;
    std::string path;
};
/// Loads a picture through the cache (by file); a missing one gives a warning and an empty Picture.
Picture loadPicture(const std::string& path, BaseDir base = BaseDir::Resource);
/// Most pixels a picture may have: a larger one is refused, with a warning, before it is decoded, since
/// its pixels alone could take gigabytes. Every picture the game ships is far below the default.
inline constexpr std::int64_t kDefaultMaxPicturePixels = std::int64_t{4096} * 4096;
void setMaxPicturePixels(std::int64_t pixels);
std::int64_t maxPicturePixels();
/// A picture file's size in pixels as its header states it (PNG, JPEG, GIF, BMP, WebP), read without
/// decoding; false when the header cannot be read.
bool readPictureSize(const std::string& fullPath, std::int64_t& width, std::int64_t& height);
/// Drops cached pictures no object holds any more, but for those kept decoded for the next race.
void trimPictureCache();
/// Lets go of the pictures kept decoded for the next race (the display is going away).
void forgetKeptPictures();

/// Frames cut from one picture.
class ImageSheet {
  public:
    /// A frame in the sheet's own units (the base picture's pixels unless a sheet content size is given).
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
    };
    /// Either equal frames (width x height, numFrames of them, row by row) or a list of frames.
    struct Options {
        int width = 0, height = 0, numFrames = 0;
        std::vector<Frame> frames;
        /// The sheet's size in frame units; 0 = the base picture's pixel size.
        int sheetContentWidth = 0, sheetContentHeight = 0;
        /// Equal frames of width x height, numFrames of them (0: as many as fit), row by row.
        static Options grid(int width, int height, int numFrames = 0) {
            Options o;
            o.width = width;
            o.height = height;
            o.numFrames = numFrames;
            return o;
        }
    };
    /// Number of frames.
    int numFrames() const { return static_cast<int>(frames_.size()); }
    /// Frame by number from 1; null when out of range.
    const Frame* frame(int index) const;
    /// The frame's rectangle in texture pixels.
    SDL_Rect pixelRect(int index) const;
    /// The picture; null when it is missing.
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    /// False when the picture is missing (its frames then draw nothing).
    bool loaded() const { return texture_ != nullptr; }

  private:
    friend std::shared_ptr<ImageSheet> newImageSheet(const std::string&, const Options&, BaseDir);
    std::shared_ptr<Texture> texture_;
    std::vector<Frame> frames_;
    double scaleX_ = 1, scaleY_ = 1; // texture pixels per frame unit
};

/// A picture (or a sheet frame) drawn into its box; a missing picture keeps its box and draws nothing.
class ImageObject : public DisplayObject {
  public:
    /// False when the picture is missing.
    bool loaded() const { return texture_ != nullptr; }
    /// The picture; null when it is missing.
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    /// Tints the picture (multiplies its colours); white leaves it as it is.
    void setFillColor(double r, double g, double b, double a = 1) { tint_ = {r, g, b, a}; }
    /// The tint.
    const Color& fillColor() const { return tint_; }
    /// Sets a filter, computed once from the picture.
    void setFilter(const Filter& f);
    /// The filter in use.
    const Filter& filter() const { return filter_; }
    /// Draws the picture, or the current frame, into the box.
    void draw(Renderer& renderer, const Affine& world, double opacity) const override;

  protected:
    friend std::shared_ptr<ImageObject> newImage(Group*, const std::string&, BaseDir);
    friend std::shared_ptr<ImageObject> newImageRect(Group*, const std::string&, double, double, BaseDir);
    friend std::shared_ptr<ImageObject> newImage(Group*, const std::shared_ptr<ImageSheet>&, int);
    friend std::shared_ptr<ImageObject> newImageRect(Group*, const std::shared_ptr<ImageSheet>&, int, double,
                                                     double);
    std::shared_ptr<Texture> texture_;
    bool hasSrc_ = false;
    SDL_Rect src_{0, 0, 0, 0};
    Color tint_;
    Filter filter_;
    mutable std::shared_ptr<Texture> filtered_;
};

/// A sequence of sheet frames played over time.
struct SpriteSequence {
    std::string name;
    int start = 1;     ///< first frame, from 1
    int count = 1;     ///< frames in the sequence
    double time = 0;   ///< ms for the whole sequence (0: 1000/60 per frame)
    int loopCount = 0; ///< 0 repeats forever
};

/// An image that shows the frames of a sheet in turn, paced by the platform clock.
class SpriteObject : public ImageObject {
  public:
    /// Starts or resumes the current sequence.
    void play();
    /// Stops at the current frame.
    void pause();
    /// Switches to a named sequence (from its first frame, paused).
    void setSequence(const std::string& sequenceName);
    /// Shows a frame of the current sequence (from 1).
    void setFrame(int frame);
    /// The frame of the current sequence being shown (from 1).
    int frame() const;
    /// True while playing.
    bool isPlaying() const { return playing_; }
    /// Draws the picture, or the current frame, into the box.
    void draw(Renderer& renderer, const Affine& world, double opacity) const override;

  private:
    friend std::shared_ptr<SpriteObject> newSprite(Group*, const std::shared_ptr<ImageSheet>&,
                                                   const std::vector<SpriteSequence>&);
    std::shared_ptr<ImageSheet> sheet_;
    std::vector<SpriteSequence> sequences_;
    std::size_t current_ = 0;
    bool playing_ = false;
    double startMs_ = 0;  // clock time at which frame 1 of the sequence would have shown
    int pausedFrame_ = 1; // while paused
};

/// A picture at its natural size (content units: pixels over the variant's factor), centred on (0, 0).
std::shared_ptr<ImageObject> newImage(Group* parent, const std::string& path,
                                      BaseDir base = BaseDir::Resource);
/// A picture stretched to w x h content units.
std::shared_ptr<ImageObject> newImageRect(Group* parent, const std::string& path, double w, double h,
                                          BaseDir base = BaseDir::Resource);
/// An image sheet; a missing picture gives a sheet that draws nothing.
std::shared_ptr<ImageSheet> newImageSheet(const std::string& path, const ImageSheet::Options& options,
                                          BaseDir base = BaseDir::Resource);
/// A sheet frame (from 1) at its natural size.
std::shared_ptr<ImageObject> newImage(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                      int frameIndex);
/// A sheet frame (from 1) stretched to w x h.
std::shared_ptr<ImageObject> newImageRect(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                          int frameIndex, double w, double h);
/// A sprite playing the given sequences of a sheet (the first is current; none: all frames once per second).
std::shared_ptr<SpriteObject> newSprite(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                        const std::vector<SpriteSequence>& sequences = {});

} // namespace platform
