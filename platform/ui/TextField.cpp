/*
 * Keeps at most one field as the receiver of typed text and turns input into edits and events. A
 * shared weak pointer names that field; `focus` and `blur` move it, and the static `feedText` and
 * `feedKey` look it up for each input. The window listener, registered when the first field is
 * made, passes SDL events to those two. An accepted edit changes `text_`, redraws the label
 * through `refresh` and then calls the field's handler through `emit`.
 */
#include "platform/ui/TextField.hpp"

#include "platform/core/App.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include <SDL.h>

namespace platform {

namespace {
// Weak, so having the keyboard does not keep a field alive; once the field is destroyed, `lock`
// gives null and no field has it.
std::weak_ptr<TextField>& current() {
    static std::weak_ptr<TextField> field;
    return field;
}

// Drops the last UTF-8 character, not just its last byte.
void popCharacter(std::string& s) {
    // Continuation bytes have the form 10xxxxxx, so bytes go until one of another form has gone:
    // for "é" (C3 A9), A9 is dropped, then C3, and the loop stops.
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// The window's typed text and editing keys reach the field that has the keyboard.
void listenToTheWindow() {
    static ListenerHandle handle;
    if (handle) return;
    handle = app().addSdlEventListener([](const SDL_Event& e) {
        if (!TextField::focusedField()) return false;
        if (e.type == SDL_TEXTINPUT) {
            TextField::feedText(e.text.text);
            return true;
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE) {
            TextField::feedKey("backspace");
            return true;
        }
        if (e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)) {
            TextField::feedKey("enter");
            return true;
        }
        return false;
    });
}

std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
} // namespace

std::shared_ptr<TextField> newTextField(const TextField::Options& options) {
    listenToTheWindow();
    auto f = std::make_shared<TextField>();
    f->options_ = options;
    f->x = options.x;
    f->y = options.y;
    auto hit = newRect(f.get(), 0, 0, options.width, options.height);
    hit->isVisible = false;
    hit->isHitTestable = true;
    TextOptions t;
    t.parent = f.get();
    t.fontSize = options.fontSize;
    t.align = TextAlign::Center;
    f->label_ = newText(t);
    // The handler is stored in the field itself, so capturing a shared pointer would form a cycle
    // and the field would never be freed.
    std::weak_ptr<TextField> weak = f;
    f->onTap = [weak](const TouchEvent&) {
        if (auto self = weak.lock()) self->focus();
        return true;
    };
    f->refresh();
    if (options.parent) options.parent->insert(f);
    return f;
}

void TextField::refresh() {
    bool empty = text_.empty();
    label_->setText(empty ? options_.placeholder : text_);
    if (empty)
        label_->setFillColor(0.6, 0.6, 0.6, 1);
    else
        label_->setFillColor(0, 0, 0, 1);
}

void TextField::emit(Phase phase, const std::string& added) {
    if (options_.onEvent) options_.onEvent(*this, {phase, text_, added});
}

void TextField::setText(const std::string& text) {
    text_ = text;
    refresh();
}

bool TextField::focused() const {
    return current().lock().get() == this;
}

void TextField::focus() {
    if (focused()) return;
    // The old field is blurred first, so its Ended comes before this field's Began and its
    // SDL_StopTextInput cannot switch off the input started here.
    if (auto other = current().lock()) other->blur();
    current() = std::static_pointer_cast<TextField>(shared_from_this());
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
    emit(Phase::Began);
}

void TextField::blur() {
    if (!focused()) return;
    // Cleared before the event, so a handler for Ended already sees this field without the
    // keyboard.
    current().reset();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    emit(Phase::Ended);
}

TextField* TextField::focusedField() {
    auto f = current().lock();
    return f && !f->removed() ? f.get() : nullptr;
}

void TextField::feedText(const std::string& utf8) {
    TextField* f = focusedField();
    if (!f) return;
    std::string added;
    for (unsigned char c : utf8) {
        // Control characters are not text; a line break ends nothing in a single-line field.
        if (c < 0x20 || c == 0x7f) continue;
        added.push_back(static_cast<char>(c));
    }
    if (added.empty()) return;
    // The limit counts characters, not bytes, and an insertion is taken whole or not at all: with
    // 63 of 64 characters used, a two-character input changes nothing and sends no event.
    if (characters(f->text_) + characters(added) > f->options_.maxLength) return;
    f->text_ += added;
    f->refresh();
    f->emit(Phase::Editing, added);
}

void TextField::feedKey(const std::string& key) {
    TextField* f = focusedField();
    if (!f) return;
    if (key == "backspace" && !f->text_.empty()) {
        popCharacter(f->text_);
        f->refresh();
        f->emit(Phase::Editing);
    } else if (key == "enter") {
        f->emit(Phase::Submitted);
    }
}

} // namespace platform
