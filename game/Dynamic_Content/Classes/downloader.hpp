#pragma once
// The modal progress overlay of a pack download: a dark backdrop that swallows every touch, a bar, the
// percentage and a close button. One at a time.
#include <functional>

namespace platform {
class Group;
class TextObject;
} // namespace platform

namespace game::downloader {

/// Builds the overlay above everything on the stage; the close button's release calls `onCancel`.
void show(std::function<void()> onCancel);
/// Fraction 0..1: the fill is 150 x fraction wide and the text the whole percentage, cut down.
void updateProgress(double fraction);
/// Removes the overlay; nothing when none is shown.
void hide();
/// True while the overlay is shown.
bool shown();
/// The overlay's group, bar fill width and percentage text (tests).
platform::Group* group();
double fillWidth();
const platform::TextObject* percentage();
/// Presses and releases the close button (tests and input scripts reach it by touch too).
void pressClose();

} // namespace game::downloader
