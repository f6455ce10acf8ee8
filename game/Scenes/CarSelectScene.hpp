#pragma once
#include "Scenes/SceneNames.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/scene/Scene.hpp"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace platform {
class RoundedRectObject;
class TextObject;
} // namespace platform

namespace game {

/// The gem shop's rules: what an item costs, whether it is owned, and the purchase itself.
namespace CarShop {

enum class Kind { Driver, Car };

/// The price in gems of a catalogue item (an absent price is 0).
int priceOf(Kind kind, int index);
/// True when the unlock list has a true entry for the item.
bool isOwned(Kind kind, int index);
/// Buys the item: checks the price against `gems` now, takes the gems, marks it owned, selects it and
/// saves the state at once. False (nothing changes) when it is owned already, unknown or too dear.
bool buy(Kind kind, int index);

} // namespace CarShop

/// The car and driver choice ("Scenes.CarSelectScene"): drivers on the left, cars on the right, the gem
/// shop's purchase dialog for locked ones, and the start button that enters the race.
class CarSelectScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kCarSelectScene;
    static constexpr double kFadedOutAlpha = 0.45;
    static constexpr double kCardWidth = 60;
    static constexpr double kBannerHeight = 44;

    /// 4 columns on a content area wider than 1.6 : 1, else 3.
    static int columns(double contentWidth, double contentHeight);
    /// The colour (8-bit RGB) of a row of `bars` attribute bars.
    static std::array<int, 3> barColour(int bars);

    struct Card {
        CarShop::Kind kind = CarShop::Kind::Driver;
        int index = 0;
        bool isUnlocked = false;
        int price = 0;
        std::shared_ptr<platform::Group> group;
        std::shared_ptr<platform::RoundedRectObject> plate;
        std::shared_ptr<platform::DisplayObject> tag;
    };

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

    const std::vector<std::shared_ptr<Card>>& cards() const { return cards_; }
    bool buttonsEnabled() const { return buttonsEnabled_; }
    /// The open purchase dialog's parts (null when closed): the backdrop, the window, close and buy.
    struct Dialog {
        std::shared_ptr<platform::Group> group;
        std::shared_ptr<platform::DisplayObject> backdrop, window, close, buy;
        std::shared_ptr<platform::TextObject> title;
        std::shared_ptr<Card> card;
    };
    const Dialog& dialog() const { return dialog_; }
    const std::shared_ptr<platform::Group>& startButton() const { return start_; }
    const std::shared_ptr<platform::DisplayObject>& backButton() const { return back_; }

  private:
    void buildCard(CarShop::Kind kind, int index, double cx, double top, double height);
    void pressCard(const std::shared_ptr<Card>& card);
    void select(const std::shared_ptr<Card>& card);
    void openPurchase(const std::shared_ptr<Card>& card);
    void closePurchase();
    bool dialogTouch(const platform::TouchEvent& e, const std::string& part);
    void startRace();
    void leave();
    void click();

    nlohmann::json params_ = nlohmann::json::object();
    std::vector<std::shared_ptr<Card>> cards_;
    std::shared_ptr<Card> driverCard_, carCard_;
    Dialog dialog_;
    bool canClosePurchase_ = false;
    bool buttonsEnabled_ = false;
    bool leaving_ = false;
    std::shared_ptr<platform::Group> start_;
    std::shared_ptr<platform::DisplayObject> back_;
    platform::Sound click_;
};

} // namespace game
