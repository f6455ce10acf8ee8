/*
 * Turns a touch on a finish object into at most one crossing per car, stamping time and order on
 * the car and advancing the shared finish state.
 */
#include "Classes/Race/FinishLine.hpp"

namespace game::race {

FinishContact finishContact(FinishLineState& state, RaceCar& car, bool hasCallback, double myTime,
                            double reading) {
    FinishContact out;
    if (car.isPlayer) {
        if (!hasCallback || state.playerFinished) return out;
        state.playerFinished = true;
        car.finished = true;
        car.finishedTime = myTime;
        car.crossingSeq = ++state.crossings;
        out.kind = FinishContact::Kind::Player;
        // Read without advancing: the counter starts at 1 and AI crossings raise it, so after two
        // AI cars the player's place is 3.
        out.place = state.placeCounter;
        return out;
    }
    if (car.finished) return out;
    car.finished = true;
    car.finishedTime = reading;
    car.crossingSeq = ++state.crossings;
    car.direction = Direction::None;
    car.move(Direction::None);
    ++state.placeCounter;
    out.kind = FinishContact::Kind::Ai;
    return out;
}

} // namespace game::race
