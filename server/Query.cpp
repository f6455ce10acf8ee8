/*
 * Checks a request's parameters against a list of fields and keeps them only if all pass. `check`
 * walks the parameters, hands each non-empty value to `kindCheck`, then looks for missing required
 * fields; the first problem ends it with a reason and no query. Values stay text in the query, and
 * `integer` and `number` convert them on each read, relying on the kind having been checked
 * before.
 */
#include "Query.hpp"

#include <cmath>
#include <cstdlib>

namespace server {

bool isUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // `n` is the number of continuation bytes the lead byte announces, or 99 for a byte that
        // cannot lead. For "€" (E2 82 AC) it is 2, and the code point grows from 0x2 to 0x82 to
        // 0x20AC.
        std::size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 99;
        if (n == 99 || (n == 1 && c < 0xC2) || (n > 0 && i + n >= s.size())) return false;
        std::uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 0x2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above 0x10FFFF; two-byte overlong forms
        // were already caught by the 0xC2 test.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isAlnum(char c) {
    return isDigit(c) || isLower(c) || (c >= 'A' && c <= 'Z');
}

bool plainText(const std::string& v, bool lines) {
    if (!isUtf8(v)) return false;
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x7F) return false;
        if (c < 0x20 && !(lines && (c == '\n' || c == '\r' || c == '\t'))) return false;
    }
    return true;
}

// Settles the form before strtod, which would also take "inf", "nan", hexadecimal and leading
// spaces. Digits on one side of the point are enough, so "5." and ".5" pass while "." and "1e"
// fail.
bool decimal(const std::string& v) {
    std::size_t i = 0;
    if (i < v.size() && v[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < v.size() && isDigit(v[i]))
        ++i, ++digits;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && isDigit(v[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < v.size() && isDigit(v[i]))
            ++i, ++exp;
        if (exp == 0 || exp > 3) return false;
    }
    return i == v.size();
}

std::string kindCheck(const Field& f, const std::string& v) {
    const std::size_t maxLength = f.maxLength ? f.maxLength : 64;
    switch (f.kind) {
    case Kind::Integer: {
        std::size_t i = v[0] == '-' ? 1 : 0;
        // Eighteen digits always fit in a signed 64-bit integer, so `integer` cannot overflow on a
        // checked value.
        if (v.size() == i || v.size() - i > 18) return "not a whole number";
        for (std::size_t k = i; k < v.size(); ++k)
            if (!isDigit(v[k])) return "not a whole number";
        const double d = std::strtod(v.c_str(), nullptr);
        // With `min` and `max` left at their defaults of 0, only zero passes.
        if (d < f.min || d > f.max) return "out of range";
        return "";
    }
    case Kind::Number: {
        if (v.size() > 40 || !decimal(v)) return "not a number";
        const double d = std::strtod(v.c_str(), nullptr);
        // "1e999" has a valid form but overflows to infinity in strtod, which is why finiteness is
        // tested too.
        if (!std::isfinite(d) || d < f.min || d > f.max) return "out of range";
        return "";
    }
    default:
        break;
    }
    // Counts bytes, not characters, and applies to Exact as well, so a choice longer than 64 bytes
    // needs a larger `maxLength`.
    if (v.size() > maxLength) return "too long";
    switch (f.kind) {
    case Kind::Letters:
        for (char c : v)
            if (!isLower(c)) return "not lower-case letters";
        return "";
    case Kind::Word:
        for (char c : v)
            if (!isAlnum(c) && c != '.' && c != '_' && c != '-') return "not a plain name";
        return "";
    case Kind::Hex:
        for (char c : v)
            if (!isDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return "not hexadecimal";
        return "";
    case Kind::Text:
        return plainText(v, false) ? "" : "not plain text";
    case Kind::LongText:
        return plainText(v, true) ? "" : "not plain text";
    case Kind::Exact: {
        std::size_t start = 0;
        for (;;) {
            std::size_t bar = f.choices.find('|', start);
            // Compares whole choices: for "on|off" and the value "off", the first pass compares
            // "on" and moves `start` to 3, and the second compares the rest and matches.
            if (f.choices.compare(start, bar == std::string::npos ? std::string::npos : bar - start, v) == 0)
                return "";
            if (bar == std::string::npos) return "not one of " + f.choices;
            start = bar + 1;
        }
    }
    default:
        return "";
    }
}

} // namespace

std::optional<Query> Query::check(const std::multimap<std::string, std::string>& params,
                                  const std::vector<Field>& fields, std::string& why) {
    Query q;
    for (const auto& [key, value] : params) {
        const Field* f = nullptr;
        for (const Field& candidate : fields)
            if (candidate.key == key) f = &candidate;
        // Keys are echoed only when they are plain, so the log line cannot be forged.
        Field plain;
        plain.kind = Kind::Word;
        std::string shown = !key.empty() && key.size() <= 16 && kindCheck(plain, key).empty() ? key : "?";
        if (!f) {
            why = "unknown key '" + shown + "'";
            return std::nullopt;
        }
        if (q.values_.count(key)) {
            why = "key '" + shown + "' given twice";
            return std::nullopt;
        }
        if (value.empty() && !f->allowEmpty) {
            why = "key '" + shown + "' is empty";
            return std::nullopt;
        }
        if (std::string problem = value.empty() ? "" : kindCheck(*f, value); !problem.empty()) {
            why = "key '" + shown + "' " + problem;
            return std::nullopt;
        }
        q.values_[key] = value;
    }
    // A required field that allows empty values counts as given even when its value is empty,
    // since its key was stored.
    for (const Field& f : fields)
        if (f.required && !q.values_.count(f.key)) {
            why = "key '" + f.key + "' missing";
            return std::nullopt;
        }
    return q;
}

const std::string& Query::text(const std::string& key) const {
    static const std::string none;
    auto it = values_.find(key);
    return it == values_.end() ? none : it->second;
}

std::int64_t Query::integer(const std::string& key) const {
    // A key that was not sent reads as 0, so use `has` to tell an absent optional field from a
    // real 0.
    return std::strtoll(text(key).c_str(), nullptr, 10);
}

double Query::number(const std::string& key) const {
    return std::strtod(text(key).c_str(), nullptr);
}

} // namespace server
