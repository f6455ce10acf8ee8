#pragma once
#include "platform/display/DisplayObject.hpp"
#include "platform/display/Filters.hpp"
#include "platform/display/Renderer.hpp"

#include <memory>

namespace platform {

/// A group drawn into a texture of w x h content units and shown as one picture; the texture is drawn
/// again only after `invalidate`, and a filter applies to the whole of it.
class SnapshotObject : public DisplayObject {
  public:
    /// An empty snapshot.
    SnapshotObject();
    /// The group drawn into the snapshot; its origin is the snapshot's centre.
    Group& group() { return *group_; }
    /// Redraws the snapshot's texture at the next frame.
    void invalidate() { dirty_ = true; }
    /// Sets a filter applied each time the texture is drawn.
    void setFilter(const Filter& f);
    /// The filter in use.
    const Filter& filter() const { return filter_; }
    /// Sets the width; the texture is drawn again.
    void setWidth(double w) override;
    /// Sets the height; the texture is drawn again.
    void setHeight(double h) override;
    /// Draws the texture, first redrawing it when invalidated.
    void draw(Renderer& renderer, const Affine& world, double opacity) const override;
    /// Times the texture was drawn (tests).
    int redrawCount() const { return redraws_; }

  private:
    std::shared_ptr<Group> group_;
    Filter filter_;
    mutable bool dirty_ = true;
    mutable TextureHandle target_;
    mutable int targetW_ = 0, targetH_ = 0;
    mutable std::shared_ptr<Texture> filtered_;
    mutable bool greyed_ = false; ///< the target holds grey pieces, colours premultiplied
    mutable int redraws_ = 0;
};

/// A snapshot of w x h content units centred on (0, 0) in `parent`.
std::shared_ptr<SnapshotObject> newSnapshot(Group* parent, double w, double h);

} // namespace platform
