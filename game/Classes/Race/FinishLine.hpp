#pragma once
#include "Classes/Race/RaceCar.hpp"

namespace game::race {

/// The finish state shared by every finish object of the running race.
struct FinishLineState {
    bool playerFinished = false;
    int placeCounter = 1; ///< the place the next AI car over the line takes
    int crossings = 0;    ///< cars over the line so far, for ties in the finishing order
    void reset() { *this = FinishLineState{}; }
};

/// What a car touching a finish object did.
struct FinishContact {
    enum class Kind { Nothing, Player, Ai };
    Kind kind = Kind::Nothing;
    int place = 0; ///< the player's place at the line
};

/// A chassis or wheel of `car` began touching a finish object. `hasCallback` says the object is the
/// level's finish (the one that ends the race for the player); `myTime` is the shown race time and
/// `reading` the race clock now. A car counts once, however many of its parts touch.
FinishContact finishContact(FinishLineState& state, RaceCar& car, bool hasCallback, double myTime,
                            double reading);

} // namespace game::race
