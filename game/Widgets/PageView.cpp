/*
 * Builds and drives the horizontally scrolling row of level tiles. create() stacks backdrop, row
 * and overlay in the parent and takes each tile's place from layout(); the other methods then work
 * on the scroll view, tiles and promo tile it has left in the members, and cope with a missing
 * row. The preview comes in two steps that belong together: prepareForPreview() locks the row and
 * silences the tiles, and the transition started by runPreview() undoes both when it completes.
 */
#include "Widgets/PageView.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Configs/CoreConfig.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/ui/ScrollView.hpp"

namespace game {

namespace {

// A function-local static is built on first use, so the factory can be set from anywhere at
// start-up; every PageView shares it.
PageView::PromoFactory& promoFactory() {
    static PageView::PromoFactory f;
    return f;
}

// A full-screen picture of the pack, else the packaged one.
void addScreenPicture(platform::Group* parent, const std::string& packPath, platform::fs::BaseDir dir,
                      const std::string& fallback, double w, double h) {
    // A picture that fails to load still leaves an object in the parent, so it is taken out before
    // the fallback goes in.
    auto pic = platform::newImageRect(parent, packPath, w, h, dir);
    if (!pic->loaded()) {
        pic->removeSelf();
        pic = platform::newImageRect(parent, fallback, w, h);
    }
    pic->anchorX = pic->anchorY = 0;
    pic->x = pic->y = 0;
}

} // namespace

void PageView::setPromoFactory(PromoFactory factory) {
    promoFactory() = std::move(factory);
}

RowLayout PageView::layout(int n, double tileWidth, std::optional<double> promoWidth) {
    RowLayout l;
    // Integer division: with five tiles, two stand before the promo tile and three after it.
    const int before = n / 2;
    if (promoWidth) l.promoX = kStartInset + (tileWidth + kGap) * before;
    for (int k = 1; k <= n; ++k) {
        double x = kStartInset + (tileWidth + kGap) * (k - 1);
        // With four tiles 140 wide and a promo tile 200 wide, the tiles start at 50, 210, 590 and
        // 750 and the promo tile at 370.
        if (promoWidth && k > before) x += *promoWidth + kGap;
        l.tileX.push_back(x);
    }
    return l;
}

void PageView::create(const Params& p) {
    // tiles_ is only appended to below, so an earlier row has to go first.
    remove();
    auto& display = platform::display();
    const double w = display.contentWidth(), h = display.contentHeight();
    screenWidth_ = w;
    const std::string packDir = "Resource/" + p.appID + "/Backgrounds/";
    addScreenPicture(p.parent, packDir + "floor_levelscene.jpg", p.directory, bgImages.level, w, h);

    const int n = static_cast<int>(p.levels.size());
    // An odd count is only reported; the row is still built, with the extra tile in the second
    // half.
    if (n % 2 != 0) LOGGER.warning("Core", "Number of levels in puzzle pack should be divisible by 2.");

    platform::ScrollView::Options so;
    so.width = w;
    so.height = h;
    so.verticalScrollDisabled = true;
    so.rightPadding = kRightPadding;
    scroll_ = platform::newScrollView(so);
    scroll_->name = "levelRow";

    // The promo tile, asked for before the tiles so that the layout knows its width.
    const bool promoWanted = p.levelSceneAdConfig.is_object() && p.levelSceneAdConfig.value("enabled", false);
    if (promoWanted && promoFactory()) promo_ = promoFactory()(p.levelSceneAdConfig, *scroll_);
    const RowLayout l =
        layout(n, iconImage.width, promo_ ? std::optional<double>(promo_->width()) : std::nullopt);

    const bool open = isDebugDevice() || isSimulator();
    // k counts from 1, so its own level is at k - 1 and the one before it at k - 2; the first tile
    // has no predecessor and passes 0.
    auto build = [&](int k) {
        const LevelEntry& entry = p.levels[k - 1];
        MenuItem::Desc d;
        d.id = k;
        d.levelNumber = entry.id;
        d.x = l.tileX[k - 1];
        // y grows downwards, so half a tile below the middle is the bottom edge of a vertically
        // centred tile.
        d.y = h / 2 + iconImage.height / 2;
        d.width = iconImage.width;
        d.height = iconImage.height;
        d.image = "Resource/" + p.appID + "/Levels/" + std::to_string(entry.id) + ".png";
        d.directory = p.directory;
        d.lockLevel = isLevelLocked(p.appID, k, k > 1 ? p.levels[k - 2].id : 0, open);
        tiles_.push_back(MenuItem::create(*scroll_, d, p.callback, p.appID));
    };
    for (int k = 1; k <= n / 2; ++k)
        build(k);
    if (promo_) {
        // The promo tile's children are centred on its position; its slot starts at promoX.
        const auto b = promo_->contentBounds();
        // promoX is set whenever promo_ is, because layout() was given its width. A slot at 370
        // and a width of 200 put the centre at 470.
        promo_->x = *l.promoX + (b.xMax - b.xMin) / 2;
        promo_->y = h / 2;
        scroll_->add(promo_);
    }
    for (int k = n / 2 + 1; k <= n; ++k)
        build(k);

    // The row goes in before the overlay group is made, so the overlay is drawn above the tiles.
    p.parent->insert(scroll_);
    auto overlay = platform::newGroup(p.parent);
    addScreenPicture(overlay.get(), packDir + "overlay.png", p.directory, bgImages.overlay, w, h);
}

void PageView::setContentPosition(double x, double y) {
    if (scroll_) scroll_->scrollToPosition(x, y);
}

std::pair<double, double> PageView::getContentPosition() const {
    if (!scroll_) return {0, 0};
    return {scroll_->contentX(), scroll_->contentY()};
}

double PageView::contentWidth() const {
    if (!scroll_) return 0;
    return scroll_->scrollWidth() - kRightPadding;
}

void PageView::prepareForPreview() {
    if (!scroll_) return;
    for (auto& t : tiles_)
        t->noTouches = true;
    scroll_->setHorizontalLocked(true);
    scroll_->setVerticalLocked(true);
    // A content width of 1000 starts the preview at -200.
    scroll_->scrollToPosition(-kPreviewShift * contentWidth(), 0);
}

void PageView::runPreview(std::function<void()> callback) {
    // Without a row the callback still runs, at once, so a caller waiting for the preview's end
    // can carry on.
    if (!scroll_) {
        if (callback) callback();
        return;
    }
    // Its own transition, not the scroll view's glide: a touch on the inert row stops a glide, and the
    // preview must always run to its end, which enables the screen's buttons.
    std::weak_ptr<platform::ScrollView> weak = scroll_;
    platform::TransitionParams t;
    t.values = {{platform::Property::X, 0}, {platform::Property::Y, 0}};
    t.time = kPreviewMs;
    t.easing = platform::easing::outQuad;
    t.onComplete = [this, weak, callback](platform::DisplayObject&) {
        // A row removed meanwhile has nobody left to call.
        auto s = weak.lock();
        if (!s) return;
        for (auto& tile : tiles_)
            tile->noTouches = false;
        s->setHorizontalLocked(false);
        s->setVerticalLocked(false);
        if (callback) callback();
    };
    platform::transitions().to(scroll_->content().shared_from_this(), std::move(t));
}

void PageView::scrollToLevel() {
    if (!scroll_ || levelId <= 0) return;
    const MenuItem* found = nullptr;
    for (auto& t : tiles_)
        if (t->levelNumber() == levelId) {
            found = t.get();
            break;
        }
    if (!found) return;
    double x = found->left();
    // The third tile from the end is the furthest stop: with seven tiles, a jump to the seventh
    // puts the fifth at the inset.
    if (tiles_.size() > 2) x = std::min(x, tiles_[tiles_.size() - 3]->left());
    // The content moves left as the row scrolls right: a tile at 530 gives 20 - 530 = -510.
    scroll_->scrollToPosition(kLevelInset - x, 0);
}

bool PageView::canShowPanelAd() const {
    if (!promo_ || !scroll_) return true;
    const double left = promo_->x + scroll_->contentX();
    const double right = left + promo_->width();
    return left > screenWidth_ || right < 0;
}

void PageView::remove() {
    // The tiles take their parts out while the scroll view still exists. The promo tile's
    // reference is only dropped here; its object leaves with the scroll view.
    for (auto& t : tiles_)
        t->remove();
    tiles_.clear();
    promo_.reset();
    if (scroll_) scroll_->removeSelf();
    scroll_.reset();
}

} // namespace game
