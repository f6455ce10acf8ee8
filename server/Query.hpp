#pragma once
// The checked query of one request: every key must be known, present at most once and of its kind.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server {

enum class Kind {
    Integer,  ///< optional "-", then 1 to 18 digits, within [min, max]
    Number,   ///< a decimal number (fraction and exponent allowed), finite, within [min, max]
    Letters,  ///< a-z only
    Word,     ///< letters, digits, ".", "_" and "-": package ids, asset names, ids
    Hex,      ///< 0-9 a-f A-F
    Text,     ///< printable UTF-8, no control characters
    LongText, ///< Text that may also hold tabs and line breaks
    Exact,    ///< exactly `choices` (one of several texts separated by "|")
};

struct Field {
    std::string key;
    Kind kind = Kind::Text;
    bool required = true;
    double min = 0, max = 0;   ///< Integer and Number
    std::size_t maxLength = 0; ///< texts; 0 means 64
    std::string choices;       ///< Exact
    bool allowEmpty = false;   ///< an empty value passes (texts only)
};

class Query {
  public:
    /// Checks decoded query parameters against the fields; nothing, and the reason in `why`, when a key is
    /// unknown, repeated, missing, empty or not of its kind.
    static std::optional<Query> check(const std::multimap<std::string, std::string>& params,
                                      const std::vector<Field>& fields, std::string& why);

    bool has(const std::string& key) const { return values_.count(key) != 0; }
    const std::string& text(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double number(const std::string& key) const;

  private:
    std::map<std::string, std::string> values_;
};

/// True for well-formed UTF-8.
bool isUtf8(const std::string& s);

} // namespace server
