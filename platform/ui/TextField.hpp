#pragma once
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class TextObject;

/// A single-line text field. A tap gives it the keyboard; typed text, backspace and return arrive through
/// `feedText` and `feedKey` (the app loop forwards the window's text input).
class TextField : public Group {
  public:
    enum class Phase { Began, Editing, Submitted, Ended };
    struct Event {
        Phase phase;
        std::string text;          ///< the whole text after the change
        std::string newCharacters; ///< what this edit added
    };
    struct Options {
        Group* parent = nullptr;
        double x = 0, y = 0; ///< centre
        double width = 120, height = 30;
        std::string placeholder;
        double fontSize = 14;
        std::size_t maxLength = 64;
        std::function<void(TextField&, const Event&)> onEvent;
    };

    const std::string& text() const { return text_; }
    /// Replaces the text without an editing event.
    void setText(const std::string& text);
    /// Gives this field the keyboard (Began), taking it from any other field.
    void focus();
    /// Takes the keyboard away (Ended).
    void blur();
    bool focused() const;

    double width() const override { return options_.width; }
    double height() const override { return options_.height; }

    /// Typed text for the field that has the keyboard.
    static void feedText(const std::string& utf8);
    /// "backspace" or "enter" for the field that has the keyboard.
    static void feedKey(const std::string& key);
    /// The field that has the keyboard, or null.
    static TextField* focusedField();

  private:
    friend std::shared_ptr<TextField> newTextField(const Options& options);
    void refresh();
    void emit(Phase phase, const std::string& added = {});
    Options options_;
    std::string text_;
    std::shared_ptr<TextObject> label_;
};

/// Makes a text field, inserted into `options.parent` when given.
std::shared_ptr<TextField> newTextField(const TextField::Options& options);

} // namespace platform
