/*
 * Builds the screen where a driver and a car are picked or bought with gems, and starts the race.
 * The CarShop functions work on the global unlock lists, gem balance and selection indices; the
 * cards hold a copy of ownership and price taken when they are built. A press on a card goes
 * through pressCard to select or, for a locked card, to openPurchase, whose touches come back
 * through dialogTouch and end in CarShop::buy. Input counts only between the Did phase of show and
 * the first call of startRace or leave.
 */
#include "Scenes/CarSelectScene.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Classes/Utils.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CarPicture.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Libs/FirebaseAnalyticsWrapper.hpp"
#include "Scenes/SceneNames.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Filters.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/particles/Particles.hpp"
#include "platform/scene/SceneManager.hpp"

#include <algorithm>
#include <cmath>

namespace game {

namespace CarShop {

namespace {
// Returns a reference to the global list itself, so buy can lengthen it and set entries in place.
std::vector<bool>& unlockList(Kind kind) {
    return kind == Kind::Driver ? unlockedDrivers : unlockedVehicles;
}
} // namespace

// Catalogue indices start at 1. An unknown item costs 0 here, the same as a free one, so a caller
// that must tell them apart has to look the item up, as buy does.
int priceOf(Kind kind, int index) {
    if (kind == Kind::Driver) {
        const DriverEntry* d = CarConfig.driver(index);
        return d ? d->selectScene.price : 0;
    }
    const CarEntry* c = CarConfig.car(index);
    return c ? c->price : 0;
}

// Item n is stored at position n - 1. The list may be shorter than the catalogue, and an item past
// its end counts as locked: with two entries, index 3 gives false, and so does index 0.
bool isOwned(Kind kind, int index) {
    const auto& list = unlockList(kind);
    return index >= 1 && index <= static_cast<int>(list.size()) && list[index - 1];
}

// Makes all its checks before the first change, so a refusal leaves balance, list and selection as
// they were. The caller has to update the cards and the gem counter itself.
bool buy(Kind kind, int index) {
    const bool known =
        kind == Kind::Driver ? CarConfig.driver(index) != nullptr : CarConfig.car(index) != nullptr;
    // The catalogue check cannot be left to the price: priceOf gives 0 for an unknown item, which
    // would pass as free and lengthen the unlock list.
    if (!known || isOwned(kind, index)) return false;
    const int price = priceOf(kind, index);
    // The balance may have changed since the dialog opened: it is checked now, and never goes below 0.
    if (price > gems || price < 0) {
        LOGGER.log("Game", "Not enough gems for " + std::to_string(price) + ": " + std::to_string(gems));
        return false;
    }
    LOGGER.log("Game", std::string("Bought ") + (kind == Kind::Driver ? "driver " : "car ") +
                           std::to_string(index) + " for " + std::to_string(price) +
                           " gems: " + std::to_string(gems) + " -> " + std::to_string(gems - price));
    gems -= price;
    auto& list = unlockList(kind);
    // A short list grows just far enough: with two entries and index 5 it gets five, where 3 and 4
    // are false and 5 is set on the next line.
    if (static_cast<int>(list.size()) < index) list.resize(index, false);
    list[index - 1] = true;
    (kind == Kind::Driver ? driverIndex : carIndex) = index;
    // Saved only after balance, unlock entry and selection have all changed, so that the gems are
    // not stored as spent without the item.
    UserData::save();
    // Logged after the selection has moved: getAssetName is given only the kind, not the index
    // that was bought.
    firebaseAnalytics().logEvent("spend_virtual_currency",
                                 {{"content_name", getAssetName(kind == Kind::Driver ? "driver" : "car")},
                                  {"virtual_currency_name", "smallGem"},
                                  {"value", price}});
    return true;
}

} // namespace CarShop

namespace {

constexpr double kFadeIn = 400;

// Only the press counts; the release of the same key is not matched, so one stroke acts once.
bool isBackKey(const platform::KeyEvent& k) {
    return k.phase == platform::KeyEvent::Phase::Down && isBackKeyName(k.keyName);
}

// Creates centred text and shrinks it evenly to maxWidth, where 0 means no limit. A text 200 wide
// with a limit of 160 gets the scale 0.8; a shorter one is not enlarged.
std::shared_ptr<platform::TextObject> label(platform::Group* g, const std::string& text, double x, double y,
                                            double size, double maxWidth = 0) {
    auto t =
        platform::newText({g, text, x, y, 0, paths::kDisplayFontFace, size, platform::TextAlign::Center});
    if (maxWidth > 0 && t->width() > maxWidth) t->xScale = t->yScale = maxWidth / t->width();
    return t;
}

// A driver's avatar picture and the folder it is read from.
std::pair<std::string, platform::fs::BaseDir> avatarFile(const DriverEntry& d) {
    // A driver with a source belongs to a downloaded folder under Documents; the others are among
    // the packaged images.
    if (d.source)
        return {"Resource/" + *d.source + "/Drivers/" + d.selectScene.img, platform::fs::BaseDir::Documents};
    return {std::string(paths::kGameImages) + d.selectScene.img, platform::fs::BaseDir::Resource};
}

// Gives the caller an object in either case, so it can be placed and measured without a null
// check. When the picture does not load, it is taken out of the group and a fully transparent
// rectangle of the same size stands in.
std::shared_ptr<platform::DisplayObject> avatar(platform::Group* g, const DriverEntry& d, double scale) {
    auto [file, dir] = avatarFile(d);
    const double w = d.selectScene.width * scale, h = d.selectScene.height * scale;
    auto pic = platform::newImageRect(g, file, w, h, dir);
    if (pic->loaded()) return pic;
    pic->removeSelf();
    auto empty = platform::newRect(g, 0, 0, w, h);
    empty->setFillColor(0, 0, 0, 0);
    return empty;
}

} // namespace

// A content area of 480 x 320 has the ratio 1.5 and gets 3 columns, 568 x 320 has 1.775 and gets
// 4. A height of 0 is caught before the division and gives 3.
int CarSelectScene::columns(double contentWidth, double contentHeight) {
    return contentHeight > 0 && contentWidth / contentHeight > 1.6 ? 4 : 3;
}

// The ends are open: 0 or fewer bars take the colour of one, and more than three take the colour
// of three.
std::array<int, 3> CarSelectScene::barColour(int bars) {
    if (bars <= 1) return {220, 191, 0};
    if (bars == 2) return {180, 208, 0};
    return {0, 167, 36};
}

void CarSelectScene::create(const platform::SceneEvent& e) {
    // Parameters that are not a JSON object are ignored and params_ stays an empty object, because
    // the value lookups below and in startRace throw on other JSON types.
    if (e.params && e.json().is_object()) params_ = e.json();
    click_ = platform::audio().loadSound(paths::kNavigationSound);
    auto& d = platform::display();
    const double w = d.contentWidth(), h = d.contentHeight();
    const auto insets = d.safeAreaInsets();
    platform::Group* v = &view();

    const std::string appID = params_.value(scenes::kParamAppID, std::string());
    const bool bundled = params_.value(scenes::kParamIsBundled, false) == true;
    {
        auto bg = platform::newImageRect(v, "Resource/" + appID + "/Backgrounds/floor_levelscene.jpg", w, h,
                                         bundled ? platform::fs::BaseDir::Resource
                                                 : platform::fs::BaseDir::Documents);
        if (!isSafeName(appID) || !bg->loaded()) {
            // The object that failed to load already sits in the view, so it is removed before the
            // standard background takes its place.
            bg->removeSelf();
            bg = platform::newImageRect(v, bgImages.level, w, h);
        }
        bg->x = w / 2;
        bg->y = h / 2;
        bg->setFilter(platform::Filter::blur(30, 30));
    }

    // The banner: back arrow, start button, gem counter.
    const double bannerTop = insets.top;
    const double bannerY = bannerTop + kBannerHeight / 2;
    auto banner = platform::newRect(v, w / 2, bannerY, w, kBannerHeight);
    banner->setFillColor(1, 1, 1, 0.35);
    auto back = platform::newImageRect(v, std::string(paths::kButtons) + "game_left.png", 32, 32);
    back->x = insets.left + 10 + 16;
    back->y = bannerY;
    back->name = "back";
    // The press takes the focus and the release acts only if this arrow still holds it, so a touch
    // that began elsewhere does nothing. The focus is read before it is cleared, and the finger
    // must still be over the arrow.
    back->onTouch = [this, self = back.get()](const platform::TouchEvent& t) {
        auto& in = platform::input();
        if (t.phase == platform::TouchEvent::Phase::Began) {
            in.setFocus(self, t.id);
        } else if (t.phase == platform::TouchEvent::Phase::Ended) {
            const bool mine = in.focus(t.id) == self;
            in.setFocus(nullptr, t.id);
            if (mine && buttonsEnabled_ && self->hitTest(t.x, t.y)) {
                click();
                leave();
            }
        }
        return true;
    };
    back_ = back;

    start_ = platform::newGroup(v);
    start_->name = "start";
    {
        auto text = label(start_.get(), Translation::getString(146), w / 2, bannerY, 20);
        text->setFillColor(1);
        // The plate is fitted to the label, which is why the label is created first. Up to a text
        // width of 70 it is 100 wide, and beyond that 30 wider than the text, so 90 gives 120; the
        // two cases meet at 70.
        const double bw = text->width() > 70 ? text->width() + 30 : 100;
        auto plate = platform::newRoundedRect(start_.get(), w / 2, bannerY, bw, 35, 10);
        plate->setFillColor(0x3e / 255.0, 0xcf / 255.0, 0x5a / 255.0);
        plate->setStrokeColor(0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0);
        plate->strokeWidth = 3;
        // The plate was added after the text and would cover it without this.
        start_->toFront(text.get());
        // Both shapes get the handler because the text lies over the middle of the plate.
        // startRace clears buttonsEnabled_, so a second tap does nothing.
        auto onStart = [this](const platform::TouchEvent& t) {
            if (t.phase == platform::TouchEvent::Phase::Ended && buttonsEnabled_) startRace();
            return true;
        };
        plate->onTouch = onStart;
        text->onTouch = onStart;
        // Starts invisible; show fades it in once the screen is in place.
        start_->alpha = 0;
    }
    addGemCounter(v);

    // The divider and the two grids.
    const double top = bannerTop + kBannerHeight + 8;
    // Runs from top to 6 above the lower edge. With no top inset and a height of 320, top is 52,
    // the length 262 and the centre 183.
    auto divider = platform::newRect(v, w / 2, (top + h - 6) / 2, 2, h - 6 - top);
    divider->setFillColor(0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0, 0.5);
    divider->anchorY = 0.5;
    const int cols = columns(w, h);
    const double cardH = cols == 3 ? 76 : 84;
    const double gapX = 8, gapY = 10;
    // Centres the columns between left and right and fills them row by row. Four columns take 4 *
    // 60 + 3 * 8 = 264; between 284 and 568 the middle is 426, so the first card's centre is 426 -
    // 132 + 30 = 324 and the fourth is at 528.
    auto grid = [&](CarShop::Kind kind, int count, double left, double right) {
        const double gridW = cols * kCardWidth + (cols - 1) * gapX;
        const double x0 = (left + right) / 2 - gridW / 2 + kCardWidth / 2;
        for (int i = 0; i < count; ++i) {
            const int col = i % cols, row = i / cols;
            buildCard(kind, i + 1, x0 + col * (kCardWidth + gapX), top + row * (cardH + gapY), cardH);
        }
    };
    grid(CarShop::Kind::Driver, static_cast<int>(CarConfig.drivers.size()), insets.left, w / 2);
    grid(CarShop::Kind::Car, static_cast<int>(CarConfig.cars.size()), w / 2, w - insets.right);
}

// Draws one card around the centre line cx, starting at top, and keeps it in cards_. Ownership and
// price are read once here; after a purchase dialogTouch brings the card up to date.
void CarSelectScene::buildCard(CarShop::Kind kind, int index, double cx, double top, double height) {
    auto card = std::make_shared<Card>();
    card->kind = kind;
    card->index = index;
    card->isUnlocked = CarShop::isOwned(kind, index);
    card->price = CarShop::priceOf(kind, index);
    card->group = platform::newGroup(&view());
    card->group->name = std::string(kind == CarShop::Kind::Driver ? "driver" : "car") + std::to_string(index);
    platform::Group* g = card->group.get();
    const double cy = top + height / 2;
    card->plate = platform::newRoundedRect(g, cx, cy, kCardWidth, height, 8);
    card->plate->setFillColor(1);
    card->plate->setStrokeColor(0);
    card->plate->strokeWidth = 1;
    const bool selected = (kind == CarShop::Kind::Driver ? driverIndex : carIndex) == index;
    card->plate->alpha = selected ? 1 : kFadedOutAlpha;
    // Remembered so that select knows which card to fade when the choice moves on.
    if (selected) (kind == CarShop::Kind::Driver ? driverCard_ : carCard_) = card;

    if (kind == CarShop::Kind::Driver) {
        if (const DriverEntry* d = CarConfig.driver(index)) {
            auto pic = avatar(g, *d, CarConfig.driverSelectScaleFactor);
            pic->x = cx + d->selectScene.xOffset;
            pic->y = cy + d->selectScene.yOffset;
        }
    } else if (const CarEntry* c = CarConfig.car(index)) {
        const double s = CarConfig.carSelectScaleFactor;
        if (auto pic = displayCar(index, g)) {
            pic->xScale = pic->yScale = s;
            pic->x = cx;
            // The wheels stand just above the attribute rows.
            double bottom = 0;
            if (auto rec = std::dynamic_pointer_cast<CarPictureRecord>(pic->record))
                bottom = rec->bottomPoint;
            // Puts the picture's lowest point at half the card's height. With a height of 76, a
            // bottomPoint of 40 and a scale of 0.5, y is top + 38 - 20 = top + 18. Without a
            // record, bottom stays 0 and the picture's origin lands there instead.
            pic->y = top + height * 0.5 - bottom * s;
        }
        // The values and the icons below are parallel arrays, so their order has to stay the same.
        const int bars[] = {c->displaySpeed, c->displayAcceleration, c->displayJump};
        const char* icons[] = {"attr_speed.png", "attr_accel.png", "attr_jump.png"};
        // The three rows lie at 0.58, 0.72 and 0.86 of the card's height.
        const double rowTop = top + height * 0.58, rowStep = height * 0.14;
        for (int r = 0; r < 3; ++r) {
            const double ry = rowTop + r * rowStep;
            auto icon = platform::newImageRect(g, std::string(paths::kButtons) + icons[r], 11, 11);
            icon->x = cx - kCardWidth / 2 + 11;
            icon->y = ry;
            const auto col = barColour(bars[r]);
            // Bars are 6 wide and 8 apart, so three of them stand at cx - 8, cx and cx + 8. A
            // value of 0 leaves the icon alone in its row.
            for (int b = 0; b < bars[r]; ++b) {
                auto bar = platform::newRoundedRect(g, cx - 8 + b * 8, ry, 6, 8, 1.5);
                bar->setFillColor(col[0] / 255.0, col[1] / 255.0, col[2] / 255.0);
            }
        }
    }

    if (!card->isUnlocked) {
        auto tag = platform::newGroup(g);
        const double ty = top + height;
        const std::string price = std::to_string(card->price);
        // Created without a parent, because its width is needed for the plate; it joins the tag
        // last and so lies above the plate.
        auto text = platform::newText({nullptr, price, 0, ty, 0, paths::kDisplayFontFace, 9});
        // The text starts 9 + 7 = 16 from the left edge and has 6 to its right, hence the 22. A
        // text 20 wide gives 42, while one of 10 is held at the minimum of 36.
        const double tw = std::max(36.0, text->width() + 22);
        auto plate = platform::newRoundedRect(tag.get(), cx, ty, tw, 14, 5);
        plate->setFillColor(1);
        plate->setStrokeColor(0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0);
        plate->strokeWidth = 1;
        auto gem = platform::newImageRect(tag.get(), paths::kGemIcon, 10, 10);
        gem->x = cx - tw / 2 + 9;
        gem->y = ty;
        text->anchorX = 0;
        text->x = gem->x + 7;
        tag->insert(text);
        card->tag = tag;
    }

    // The card owns the plate and the plate owns this handler, so a shared pointer in the capture
    // would keep the card alive for good.
    std::weak_ptr<Card> weak = card;
    card->plate->onTouch = [this, weak](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Began)
            if (auto c = weak.lock()) pressCard(c);
        return true;
    };
    cards_.push_back(card);
}

// Silent when the sound is not there or when findFreeChannel gives 0.
void CarSelectScene::click() {
    if (!click_) return;
    auto& audio = platform::audio();
    if (int ch = audio.findFreeChannel(channelNumber(Channel::Effects))) audio.play(click_, ch);
}

// Acts on the press, not the release. Nothing happens before the screen is fully shown, while it
// is being left or while a dialog is open.
void CarSelectScene::pressCard(const std::shared_ptr<Card>& card) {
    if (!buttonsEnabled_ || dialog_.group) return;
    click();
    if (card->isUnlocked) {
        select(card);
    } else {
        openPurchase(card);
    }
}

// Moves the highlight and the global index together, so the remembered card and the index name the
// same item. Nothing is written to storage here; buy does its own save.
void CarSelectScene::select(const std::shared_ptr<Card>& card) {
    auto& current = card->kind == CarShop::Kind::Driver ? driverCard_ : carCard_;
    if (current && current != card) current->plate->alpha = kFadedOutAlpha;
    current = card;
    card->plate->alpha = 1;
    (card->kind == CarShop::Kind::Driver ? driverIndex : carIndex) = card->index;
}

// Builds the whole dialog in a local value and stores it at the end. The order of creation is the
// drawing order: backdrop, window, picture, title, buttons.
void CarSelectScene::openPurchase(const std::shared_ptr<Card>& card) {
    closePurchase();
    auto& d = platform::display();
    const double w = d.contentWidth(), h = d.contentHeight();
    Dialog dl;
    dl.card = card;
    dl.group = platform::newGroup(&view());
    dl.group->name = "purchase";
    platform::Group* g = dl.group.get();
    // Covers the full content area, so a touch beside the window lands here and not on a card
    // underneath.
    auto backdrop = platform::newRect(g, w / 2, h / 2, w, h);
    backdrop->setFillColor(0, 0, 0, 0.3);
    backdrop->onTouch = [this](const platform::TouchEvent& t) { return dialogTouch(t, "backdrop"); };
    dl.backdrop = backdrop;
    auto window = platform::newRoundedRect(g, w / 2, h / 2, 180, 220, 14);
    window->setFillColor(1);
    window->setStrokeColor(0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0);
    window->strokeWidth = 3;
    // Takes touches on the window itself; dialogTouch has no action for this part, so a tap
    // between the buttons does not fall through to the backdrop and close the dialog.
    window->onTouch = [this](const platform::TouchEvent& t) { return dialogTouch(t, "window"); };
    dl.window = window;

    if (card->kind == CarShop::Kind::Driver) {
        if (const DriverEntry* drv = CarConfig.driver(card->index)) {
            auto pic = avatar(g, *drv, CarConfig.driverPurchaseScaleFactor);
            // Limits the height to 130 without enlarging: a picture 200 high gets 0.65, one of 100
            // keeps 1.
            const double fit = std::min(1.0, 130 / pic->height());
            pic->xScale = pic->yScale = fit;
            pic->x = w / 2;
            pic->y = h / 2 + 2;
        }
    } else if (auto pic = displayCar(card->index, g)) {
        // Wheels included, the car stays inside the window.
        const double fit = std::min(CarConfig.carPurchaseScaleFactor, 160 / std::max(1.0, pic->width()));
        pic->xScale = pic->yScale = fit;
        pic->x = w / 2;
        double bottom = 0;
        if (auto rec = std::dynamic_pointer_cast<CarPictureRecord>(pic->record)) bottom = rec->bottomPoint;
        // Sets the car's lowest point 66 below the window's centre, clear of the buttons, whose
        // upper edge is at 110 - 16 = 94.
        pic->y = h / 2 + 66 - bottom * fit;
    }

    const bool affordable = card->price <= gems;
    LOGGER.log("Game", std::string("Purchase dialog for ") +
                           (card->kind == CarShop::Kind::Driver ? "driver " : "car ") +
                           std::to_string(card->index) + ": " + std::to_string(card->price) +
                           (affordable ? " of " : ", more than ") + std::to_string(gems) + " gems");
    const std::string title = affordable
                                  ? Translation::getString(142) + " " + std::to_string(card->price) + "?"
                                  : Translation::getString(145);
    dl.title = label(g, title, w / 2, h / 2 - 110 + 20, 14, 160);
    // Buttons are centred on the window's lower edge, half inside and half outside. The part name
    // is copied into the handler, since the handler outlives this call.
    auto button = [&](const std::string& text, double x, bool green, const std::string& part) {
        auto b = platform::newGroup(g);
        auto plate = platform::newRoundedRect(b.get(), x, h / 2 + 110, 80, 32, 9);
        if (green)
            plate->setFillColor(0x3e / 255.0, 0xcf / 255.0, 0x5a / 255.0);
        else
            plate->setFillColor(0.9, 0.9, 0.94);
        plate->setStrokeColor(0x3a / 255.0, 0x2e / 255.0, 0x4d / 255.0);
        plate->strokeWidth = 2;
        auto t = label(b.get(), text, x, h / 2 + 110, 14, 70);
        auto on = [this, part](const platform::TouchEvent& e) { return dialogTouch(e, part); };
        plate->onTouch = on;
        t->onTouch = on;
        b->name = part;
        return b;
    };
    if (affordable) {
        // Two buttons 80 wide at 44 either side of the centre leave a gap of 8.
        dl.close = button(Translation::getString(143), w / 2 - 44, false, "close");
        dl.buy = button(Translation::getString(144), w / 2 + 44, true, "buy");
    } else {
        dl.close = button(Translation::getString(143), w / 2, false, "close");
    }
    // The dialog opens on a press, so that finger is still down. Its release must not close the
    // dialog at once, and so a new press on the dialog is needed first.
    canClosePurchase_ = false;
    dialog_ = dl;
}

// Handles the touches of all the dialog's parts, told apart by name. It returns true in each case,
// so nothing below the dialog reacts.
bool CarSelectScene::dialogTouch(const platform::TouchEvent& e, const std::string& part) {
    if (!dialog_.group) return true;
    if (e.phase == platform::TouchEvent::Phase::Began) {
        canClosePurchase_ = true;
        return true;
    }
    if (e.phase != platform::TouchEvent::Phase::Ended || !canClosePurchase_) return true;
    if (part == "close" || part == "backdrop") {
        click();
        closePurchase();
    } else if (part == "buy") {
        auto card = dialog_.card;
        const auto previous = card->kind == CarShop::Kind::Driver ? driverCard_ : carCard_;
        auto& audio = platform::audio();
        if (CarShop::buy(card->kind, card->index)) {
            if (int ch = audio.findFreeChannel(channelNumber(Channel::Surfaces)))
                audio.play(audio.loadSound("Resource/Sounds/levelCompleted.mp3"), ch);
            if (previous) previous->plate->alpha = kFadedOutAlpha;
            card->isUnlocked = true;
            if (card->tag) card->tag->removeSelf();
            card->tag.reset();
            // buy has already moved the global index; this brings the remembered card and the
            // highlight into line with it.
            select(card);
            updateGemCounter(false);
        } else {
            click();
        }
        // The dialog closes after a refused purchase too.
        closePurchase();
    }
    return true;
}

// May be called with no dialog open, as openPurchase and startRace do. The empty group is what
// pressCard and dialogTouch take as closed.
void CarSelectScene::closePurchase() {
    if (dialog_.group) dialog_.group->removeSelf();
    dialog_ = {};
    canClosePurchase_ = false;
}

void CarSelectScene::startRace() {
    // Cleared before anything else, so further taps are ignored while the scene changes; leaving_
    // does the same for the back key.
    buttonsEnabled_ = false;
    leaving_ = true;
    closePurchase();
    click();
    if (const CarEntry* c = CarConfig.car(carIndex); c && !c->carSound.empty()) {
        auto& audio = platform::audio();
        if (int ch = audio.findFreeChannel(channelNumber(Channel::Surfaces)))
            audio.play(audio.loadSound(paths::kSounds + c->carSound), ch);
    }
    // The race gets a fresh object with just these three values; an absent pack name or bundled
    // flag is passed on as null.
    nlohmann::json p{{scenes::kParamAutodrive, false},
                     {scenes::kParamAppID, params_.value(scenes::kParamAppID, nlohmann::json())},
                     {scenes::kParamIsBundled, params_.value(scenes::kParamIsBundled, nlohmann::json())}};
    platform::SceneOptions o;
    o.params = platform::SceneParams(p);
    platform::sceneManager().gotoScene(scenes::kGameScene, o);
}

// Hands the level screen the parameters this screen was given, unchanged, unlike startRace.
void CarSelectScene::leave() {
    buttonsEnabled_ = false;
    leaving_ = true;
    platform::SceneOptions o;
    o.params = platform::SceneParams(params_);
    platform::sceneManager().gotoScene(scenes::kLevelScene, o);
}

void CarSelectScene::show(const platform::SceneEvent& e) {
    if (e.phase == platform::SceneEvent::Phase::Will) {
        // A screen leaving after this one was built (the podium) takes the one gem counter with it.
        if (!gemCounterShown()) addGemCounter(&view());
        return;
    }
    // Set only in the Did phase, so taps during the change of scenes have no effect.
    buttonsEnabled_ = true;
    platform::sceneManager().removeHidden();
    auto& lib = platform::particles::library();
    lib.setAutoUpdate(false);
    lib.clear();
    platform::TransitionParams fade;
    fade.values = {{platform::Property::Alpha, 1}};
    fade.time = kFadeIn;
    own(platform::transitions().to(start_, fade));
    // The back key always leaves, even with the purchase dialog open (it goes with the screen).
    own(platform::input().addKeyListener([this](const platform::KeyEvent& k) {
        // Other keys are passed on. A back press while the screen is already leaving is still
        // taken, but starts no second change of scene.
        if (!isBackKey(k)) return false;
        if (!leaving_) {
            click();
            leave();
        }
        return true;
    }));
}

void CarSelectScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    removeGemCounter();
}

} // namespace game
