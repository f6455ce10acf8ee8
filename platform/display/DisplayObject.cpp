/*
 * Implements the display tree: objects with a position, a scale and an opacity, and groups that
 * own their children and draw them in list order. Transforms and opacity multiply down from parent
 * to child while drawing, and the same chain is walked upwards for content coordinates, bounds and
 * hit tests. A culling group adds a grid index, built at its first draw, that picks the fixed
 * children near the target; insert, remove and unfix keep it in step with the child list. The
 * index finds children in no useful order, so each child carries an order mark by which the picked
 * ones are sorted back into list order.
 */
#include "platform/display/DisplayObject.hpp"

#include "platform/display/Renderer.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace platform {

namespace {
// Siblings' order marks leave room between them for insertions; a crowded gap renumbers them all.
constexpr std::int64_t kOrderGap = std::int64_t{1} << 20;
// The index's cells, in the group's units: a few per screen at the race's zooms.
constexpr double kCell = 512;
// A fixed child reaching over more cells than this is drawn whenever its group is.
constexpr std::int64_t kMaxCellsPerChild = 16384;
// Drawing may spill a little past an object's box (anti-aliased edges, rounding to pixels).
constexpr double kSpill = 4;

// The axis-aligned box around a box that a transform has moved, turned or scaled.
DisplayObject::Bounds boxUnder(const Affine& t, const DisplayObject::Bounds& b) {
    // All four corners are mapped, since a turn can make any of them the outermost. A box of 10 x
    // 4 at the origin turned by 90 degrees spans -4 to 0 across and 0 to 10 down.
    const double xs[4] = {b.xMin, b.xMax, b.xMax, b.xMin}, ys[4] = {b.yMin, b.yMin, b.yMax, b.yMax};
    DisplayObject::Bounds out;
    for (int i = 0; i < 4; ++i) {
        double px, py;
        t.apply(xs[i], ys[i], px, py);
        if (i == 0) {
            out = {px, py, px, py};
            continue;
        }
        out.xMin = std::min(out.xMin, px);
        out.yMin = std::min(out.yMin, py);
        out.xMax = std::max(out.xMax, px);
        out.yMax = std::max(out.yMax, py);
    }
    return out;
}
} // namespace

/// Where a culling group's fixed children lie: each in the grid cells its drawn box covers. Children
/// that move, groups and late-comers are `loose`: visited on every draw.
struct Group::CullIndex {
    // A child with the inclusive range of cells it was entered in. The range is kept so that
    // removal finds the same cells even if the child has changed since.
    struct Placed {
        DisplayObject* object = nullptr;
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::uint32_t seen = 0;
    };
    std::unordered_map<const DisplayObject*, Placed> placed;
    // Points into `placed`, whose elements keep their address when the map grows; an entry must
    // leave the cells before it is erased there.
    std::unordered_map<std::uint64_t, std::vector<Placed*>> cells;
    std::vector<DisplayObject*> loose;
    // The number of the current search; an entry whose `seen` equals it has already been found.
    std::uint32_t stamp = 0;
    std::vector<DisplayObject*> found; // reused between draws

    // Packs both cell numbers into one key. Going through 32 unsigned bits stops a negative cy
    // from overwriting cx with its sign: (2, -1) gives 0x00000002ffffffff.
    static std::uint64_t key(std::int32_t cx, std::int32_t cy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
    }

    // Rounds down, so cells left of zero count on evenly: 600 lies in cell 1 and -1 in cell -1.
    // The clamp keeps the cast in range, and the difference of two cells, at most 2,000,000,000,
    // still fits 32 bits.
    static std::int32_t cellOf(double v) {
        double c = std::floor(v / kCell);
        return static_cast<std::int32_t>(std::clamp(c, -1.0e9, 1.0e9));
    }

    // The child's drawn box in the group's units, or false when it cannot be placed in cells.
    static bool boxInGroup(const DisplayObject& child, DisplayObject::Bounds& out) {
        out = boxUnder(child.localTransform(), child.drawnBox());
        return std::isfinite(out.xMin) && std::isfinite(out.yMin) && std::isfinite(out.xMax) &&
               std::isfinite(out.yMax);
    }

    // Enters a child either in the grid or in `loose`, never both. Groups are loose even when
    // fixed, as their children can change what they cover.
    void add(DisplayObject& child) {
        DisplayObject::Bounds b;
        if (!child.fixedInPlace() || dynamic_cast<Group*>(&child) || !boxInGroup(child, b)) {
            loose.push_back(&child);
            return;
        }
        // The spill widens the box here, so the search need not widen the view. A box from 100 to
        // 510 is entered as 96 to 514 and so lies in cells 0 and 1.
        Placed p{&child, cellOf(b.xMin - kSpill), cellOf(b.yMin - kSpill), cellOf(b.xMax + kSpill),
                 cellOf(b.yMax + kSpill), stamp};
        if (std::int64_t{p.x1 - p.x0 + 1} * (p.y1 - p.y0 + 1) > kMaxCellsPerChild) {
            loose.push_back(&child);
            return;
        }
        Placed& kept = placed[&child] = p;
        for (std::int32_t cx = p.x0; cx <= p.x1; ++cx)
            for (std::int32_t cy = p.y0; cy <= p.y1; ++cy)
                cells[key(cx, cy)].push_back(&kept);
    }

    // Takes a child out of wherever add put it; an unknown child is ignored.
    void remove(const DisplayObject& child) {
        auto it = placed.find(&child);
        if (it == placed.end()) {
            auto l = std::find(loose.begin(), loose.end(), &child);
            if (l != loose.end()) loose.erase(l);
            return;
        }
        const Placed& p = it->second;
        for (std::int32_t cx = p.x0; cx <= p.x1; ++cx)
            for (std::int32_t cy = p.y0; cy <= p.y1; ++cy) {
                auto c = cells.find(key(cx, cy));
                if (c == cells.end()) continue;
                std::erase(c->second, &it->second);
                // Emptied cells are dropped, so the map's size stays the number of filled cells,
                // which visibleChildren compares against.
                if (c->second.empty()) cells.erase(c);
            }
        placed.erase(it);
    }
};

DisplayObject::~DisplayObject() = default;

// Clearing the flag moves the child to the loose ones at once. Setting it does not put a loose
// child in the grid; that takes a new insertion or a rebuilt index.
void DisplayObject::setFixedInPlace(bool fixed) {
    if (fixed_ == fixed) return;
    fixed_ = fixed;
    if (!fixed && parent_) parent_->unfix(*this);
}

double DisplayObject::get(Property p) const {
    switch (p) {
    case Property::X:
        return x;
    case Property::Y:
        return y;
    case Property::Rotation:
        return rotation;
    case Property::XScale:
        return xScale;
    case Property::YScale:
        return yScale;
    case Property::Alpha:
        return alpha;
    case Property::Width:
        return width();
    case Property::Height:
        return height();
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

void DisplayObject::set(Property p, double v) {
    switch (p) {
    case Property::X:
        x = v;
        break;
    case Property::Y:
        y = v;
        break;
    case Property::Rotation:
        rotation = v;
        break;
    case Property::XScale:
        xScale = v;
        break;
    case Property::YScale:
        yScale = v;
        break;
    case Property::Alpha:
        // Opacity is clamped on this path only; the public field takes what is written to it.
        alpha = std::clamp(v, 0.0, 1.0);
        break;
    case Property::Width:
        setWidth(v);
        break;
    case Property::Height:
        setHeight(v);
        break;
    }
}

void DisplayObject::removeSelf() {
    // Set here too, so that an object without a parent also counts as removed.
    removed_ = true;
    // The group may have held the last reference: nothing of this object is touched once it lets go.
    if (parent_) parent_->remove(this);
}

Affine DisplayObject::localTransform() const {
    Affine t = Affine::fromTRS(x, y, rotation, xScale, yScale);
    if (!usesAnchor()) return t;
    // The anchor point of the object's own box stands at (x, y).
    Affine anchor{1, 0, 0, 1, -anchorX * width(), -anchorY * height()};
    // The anchor shift applies first, in the object's unscaled units. With width 100, anchorX 0.5
    // and x 200 at scale 1, the left edge lands at 150 and the middle at 200.
    return t * anchor;
}

// Multiplies each ancestor in from the left, so the object's own transform is applied first and
// the root's last.
Affine DisplayObject::contentTransform() const {
    Affine t = localTransform();
    for (const DisplayObject* p = parent_; p; p = p->parent_)
        t = p->localTransform() * t;
    return t;
}

void DisplayObject::localToContent(double lx, double ly, double& cx, double& cy) const {
    contentTransform().apply(lx, ly, cx, cy);
}

void DisplayObject::contentToLocal(double cx, double cy, double& lx, double& ly) const {
    Affine t = contentTransform();
    if (t.a * t.d - t.b * t.c == 0) {
        // Flattened to a line or a point (scale 0): no content point lies on it, so no hit test passes.
        lx = ly = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    t.inverse().apply(cx, cy, lx, ly);
}

DisplayObject::Bounds DisplayObject::contentBounds() const {
    return boxUnder(contentTransform(), {0, 0, width(), height()});
}

// Tests in the object's own units, so turned and scaled objects are hit by their true shape rather
// than by their content box. The edges belong to the object, and NaN coordinates fail the
// comparisons.
bool DisplayObject::hitTest(double cx, double cy) const {
    double lx, ly;
    contentToLocal(cx, cy, lx, ly);
    return lx >= 0 && ly >= 0 && lx <= width() && ly <= height();
}

void DisplayObject::draw(Renderer&, const Affine&, double) const {}

double DisplayObject::contentAlpha() const {
    double a = alpha;
    for (const DisplayObject* p = parent_; p; p = p->parent_)
        a *= p->alpha;
    return a;
}

bool DisplayObject::visibleInTree() const {
    for (const DisplayObject* o = this; o; o = o->parent_)
        if (!o->isVisible) return false;
    return true;
}

Group::Group() {
    anchorX = anchorY = 0;
}

Group::~Group() {
    // The index holds bare pointers to the children, so it goes first. Children held elsewhere
    // live on and must not keep a pointer to this group.
    index_.reset();
    for (auto& c : children_) {
        c->parent_ = nullptr;
        c->removed_ = true;
    }
}

void Group::insert(std::shared_ptr<DisplayObject> child) {
    insert(children_.size(), std::move(child));
}

void Group::insert(std::size_t index, std::shared_ptr<DisplayObject> child) {
    if (!child || child.get() == this) return;
    // One reference moves into the list while `child` stays usable for the index below.
    auto keep = child;
    // An object has one parent at a time. If that is this group, the list shrinks before the index
    // is clamped: with A, B, C, inserting A at 3 leaves B, C and then appends A at 2.
    if (child->parent_) child->parent_->remove(child.get());
    child->parent_ = this;
    child->removed_ = false;
    index = std::min(index, children_.size());
    bool crowded = false;
    if (children_.empty()) {
        child->order_ = 0;
    } else if (index == children_.size()) {
        child->order_ = children_.back()->order_ + kOrderGap;
    } else if (index == 0) {
        child->order_ = children_.front()->order_ - kOrderGap;
    } else {
        const std::int64_t lo = children_[index - 1]->order_, hi = children_[index]->order_;
        // The mark falls halfway between the neighbours: 0 and 1048576 give 524288. Inserting at
        // one spot halves the gap each time; once it is 1, the middle equals the lower mark and
        // renumbering must part them.
        child->order_ = lo + (hi - lo) / 2;
        crowded = hi - lo < 2;
    }
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(keep));
    if (crowded) renumber();
    // Placed by where it stands now: one that moves later is loose unless it says it stays put.
    if (index_) index_->add(*child);
}

// Gives fresh, evenly spaced marks in list order. The index needs no update, since it holds
// pointers and reads the marks only when sorting.
void Group::renumber() {
    std::int64_t order = 0;
    for (auto& c : children_) {
        c->order_ = order;
        order += kOrderGap;
    }
}

// Moves a child from the grid to the loose ones; without an index, or for one already loose,
// nothing changes.
void Group::unfix(DisplayObject& child) {
    if (!index_ || !index_->placed.count(&child)) return;
    index_->remove(child);
    index_->loose.push_back(&child);
}

void Group::setCulling(bool on) {
    culling_ = on;
    if (!on) index_.reset();
}

void Group::sortChildren(const std::function<bool(const DisplayObject&, const DisplayObject&)>& before) {
    // A stable sort keeps equal children in their old order. The marks must follow, or a culled
    // draw would still use the former order.
    std::stable_sort(children_.begin(), children_.end(),
                     [&](const auto& a, const auto& b) { return before(*a, *b); });
    renumber();
}

std::shared_ptr<DisplayObject> Group::remove(DisplayObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    // This reference keeps the object alive past the erase, and returning it lets the caller
    // insert it elsewhere. The result is null when the object is not a child here.
    auto kept = *it;
    if (index_) index_->remove(*kept);
    children_.erase(it);
    kept->parent_ = nullptr;
    kept->removed_ = true;
    return kept;
}

void Group::removeAll() {
    index_.reset();
    // The list is emptied before any child can die: `old` lets go only at the end, when the parent
    // links are already cut.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) {
        c->parent_ = nullptr;
        c->removed_ = true;
    }
}

void Group::toFront(DisplayObject* child) {
    // The end of the list is drawn last and so lies on top. The reference returned by remove keeps
    // the child alive in between; an object of another group is left alone.
    if (auto kept = remove(child)) insert(std::move(kept));
}

void Group::toBack(DisplayObject* child) {
    if (auto kept = remove(child)) insert(0, std::move(kept));
}

DisplayObject::Bounds Group::contentBounds() const {
    // An empty group has no extent; its box is the single point where its origin stands.
    if (children_.empty()) {
        double cx, cy;
        localToContent(0, 0, cx, cy);
        return {cx, cy, cx, cy};
    }
    Bounds b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (auto& c : children_) {
        Bounds cb = c->contentBounds();
        b.xMin = std::min(b.xMin, cb.xMin);
        b.yMin = std::min(b.yMin, cb.yMin);
        b.xMax = std::max(b.xMax, cb.xMax);
        b.yMax = std::max(b.yMax, cb.yMax);
    }
    return b;
}

double Group::width() const {
    auto b = contentBounds();
    return b.xMax - b.xMin;
}

double Group::height() const {
    auto b = contentBounds();
    return b.yMax - b.yMin;
}

void Group::draw(Renderer& renderer, const Affine& world, double a) const {
    // Without flattening the opacity goes to each child, so overlapping children show through one
    // another. Flattening draws them at full opacity into a texture and fades that once. The
    // texture is freed as soon as the group is opaque again.
    if (!flattenWhenFaded || a >= 1) {
        composed_.reset();
        drawChildren(renderer, world, a);
        return;
    }
    const int w = renderer.targetWidth(), h = renderer.targetHeight();
    if (w <= 0 || h <= 0) return;
    // The texture is kept between draws and made anew only when the target's size changes or its
    // handle is empty.
    if (!composed_ || !composed_->get() || composedW_ != w || composedH_ != h) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer.sdl(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!t) {
            drawChildren(renderer, world, a); // no memory for the picture: faded piece by piece
            return;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        composed_ = std::make_shared<TextureHandle>();
        composed_->reset(t);
        composedW_ = w;
        composedH_ = h;
    }
    SDL_Texture* t = composed_->get();
    BlendMode outer = renderer.blendMode();
    renderer.pushTarget(t, w, h);
    renderer.setBlendMode(BlendMode::Normal);
    // Uses the same world transform as a direct draw, because the texture is as large as the
    // target.
    drawChildren(renderer, world, 1);
    renderer.popTarget();
    renderer.setBlendMode(BlendMode::Normal);
    // The picture covers the target pixel for pixel.
    renderer.drawSdlTexture(t, w, h, nullptr, 0, 0, w, h, Affine{}, a);
    renderer.setBlendMode(outer);
}

void Group::drawOne(Renderer& renderer, const Affine& world, double a, DisplayObject& c) const {
    if (!c.isVisible || c.alpha <= 0) return;
    // A child in Normal mode leaves the renderer's mode as it is, so inside a group with another
    // mode it is drawn in that one.
    if (c.blendMode == BlendMode::Normal) {
        c.draw(renderer, world * c.localTransform(), a * c.alpha);
        return;
    }
    BlendMode outer = renderer.blendMode();
    renderer.setBlendMode(c.blendMode);
    c.draw(renderer, world * c.localTransform(), a * c.alpha);
    renderer.setBlendMode(outer);
}

// Fills `out` with the children to draw, in list order. False means that culling is off or
// impossible, and the caller must draw the whole list.
bool Group::visibleChildren(const Affine& world, const Renderer& renderer,
                            std::vector<std::shared_ptr<DisplayObject>>& out) const {
    const int w = renderer.targetWidth(), h = renderer.targetHeight();
    const double det = world.a * world.d - world.b * world.c;
    if (!culling_ || w <= 0 || h <= 0 || !std::isfinite(det) || det == 0) return false;
    if (!index_) {
        index_ = std::make_unique<CullIndex>();
        for (auto& c : children_)
            index_->add(*c);
    }
    CullIndex& index = *index_;
    // The target's corners in the group's units.
    const DisplayObject::Bounds view = boxUnder(world.inverse(), {0, 0, double(w), double(h)});
    const double x0 = view.xMin, y0 = view.yMin, x1 = view.xMax, y1 = view.yMax;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const std::int32_t cx0 = CullIndex::cellOf(x0), cy0 = CullIndex::cellOf(y0);
    const std::int32_t cx1 = CullIndex::cellOf(x1), cy1 = CullIndex::cellOf(y1);
    // A new stamp makes the earlier `seen` marks stale at once, so a child lying in several cells
    // is taken once per search without a clearing pass.
    ++index.stamp;
    std::vector<DisplayObject*>& found = index.found;
    found.clear();
    auto take = [&](const std::vector<CullIndex::Placed*>& cell) {
        for (CullIndex::Placed* p : cell) {
            if (p->seen == index.stamp) continue;
            p->seen = index.stamp;
            found.push_back(p->object);
        }
    };
    // Looks up whichever is fewer, the cells in view or the filled cells.
    if (std::int64_t{cx1 - cx0 + 1} * (cy1 - cy0 + 1) <= static_cast<std::int64_t>(index.cells.size())) {
        for (std::int32_t cx = cx0; cx <= cx1; ++cx)
            for (std::int32_t cy = cy0; cy <= cy1; ++cy)
                if (auto it = index.cells.find(CullIndex::key(cx, cy)); it != index.cells.end()) take(it->second);
    } else {
        // Zoomed out over more cells than are filled: the filled ones are looked at instead.
        for (const auto& [key, cell] : index.cells) {
            // Undoes `key`; the casts back to signed restore negative cell numbers.
            const auto cx = static_cast<std::int32_t>(key >> 32), cy = static_cast<std::int32_t>(key & 0xffffffffu);
            if (cx >= cx0 && cx <= cx1 && cy >= cy0 && cy <= cy1) take(cell);
        }
    }
    found.insert(found.end(), index.loose.begin(), index.loose.end());
    // Cells are visited in grid or hash order and the loose children come last, so the marks must
    // restore who covers whom.
    std::sort(found.begin(), found.end(),
              [](const DisplayObject* a, const DisplayObject* b) { return a->order_ < b->order_; });
    out.clear();
    out.reserve(found.size());
    for (DisplayObject* o : found)
        out.push_back(o->shared_from_this());
    return true;
}

void Group::drawChildren(Renderer& renderer, const Affine& world, double a) const {
    // Copied so that a draw that removes objects cannot invalidate the iteration.
    std::vector<std::shared_ptr<DisplayObject>> kids;
    if (!visibleChildren(world, renderer, kids)) kids = children_;
    for (auto& c : kids)
        drawOne(renderer, world, a, *c);
}

// The caller shares ownership with the parent; without a parent the returned reference is the only
// one.
std::shared_ptr<Group> newGroup(Group* parent) {
    auto g = std::make_shared<Group>();
    if (parent) parent->insert(g);
    return g;
}

} // namespace platform
