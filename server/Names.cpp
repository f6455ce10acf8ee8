/*
 * Builds player names from two word lists and a number, and recognises them by taking a name apart
 * against the same lists.
 */
#include "Names.hpp"

#include "Secrets.hpp"

#include <array>

namespace server {

namespace {

// `isPlayerName` reads these lists too, so removing or respelling a word makes names already given
// out fail the check.
constexpr std::array<const char*, 24> kCheerful = {
    "Happy", "Sunny",  "Brave",   "Bouncy", "Cheery", "Jolly",    "Zippy",  "Speedy",
    "Lucky", "Merry",  "Sparkly", "Bubbly", "Giggly", "Cosy",     "Snappy", "Twinkly",
    "Peppy", "Breezy", "Fluffy",  "Kind",   "Clever", "Friendly", "Gentle", "Rosy",
};
constexpr std::array<const char*, 24> kAnimals = {
    "Panda",   "Otter",  "Puffin",   "Koala",    "Bunny", "Kitten",  "Puppy", "Duckling",
    "Penguin", "Turtle", "Hedgehog", "Squirrel", "Pony",  "Dolphin", "Owl",   "Fox",
    "Lamb",    "Bear",   "Robin",    "Beaver",   "Seal",  "Badger",  "Chick", "Llama",
};

} // namespace

std::string newPlayerName() {
    return std::string(kCheerful[randomBelow(kCheerful.size())]) + kAnimals[randomBelow(kAnimals.size())] +
           std::to_string(1 + randomBelow(99));
}

bool isPlayerName(const std::string& name) {
    for (const char* word : kCheerful) {
        const std::string w = word;
        // A match proves the name is at least as long as the word, which keeps the start position
        // of the next `compare` within the string; beyond the end it would throw.
        if (name.compare(0, w.size(), w) != 0) continue;
        for (const char* animal : kAnimals) {
            const std::string a = animal;
            if (name.compare(w.size(), a.size(), a) != 0) continue;
            const std::string number = name.substr(w.size() + a.size());
            // Only 1 to 99 without a leading zero: "SunnyOtter27" leaves "27" and passes, while
            // "SunnyOtter07" and "SunnyOtter100" fail.
            if (number.empty() || number.size() > 2 || number[0] == '0') continue;
            bool digits = true;
            for (char c : number)
                digits = digits && c >= '0' && c <= '9';
            if (digits) return true;
        }
    }
    return false;
}

} // namespace server
