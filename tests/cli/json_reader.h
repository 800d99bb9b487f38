// A small JSON reader for checking what `status --json` prints: well-formed or not, and the
// value at a dotted path ("battery1.cell_voltage_mv.2" is the second element of a list).
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clitest {

// One parsed value. Which fields mean anything depends on `type`. Object members stay in document
// order, and a duplicate key is kept as a second entry.
struct Json {
  enum class Type { kNull, kBool, kNumber, kString, kList, kObject };
  Type type = Type::kNull;
  bool flag = false;
  double number = 0;
  std::string text;  // strings, and numbers as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // Walks the dotted path one part at a time. In an object a part matches a key; when a key
  // repeats, the last match wins. In a list a part is a 1-based decimal index, so for
  // "battery1.cell_voltage_mv.2" the last part selects items[1]. An index of 0, a part that is not
  // a number (strtoul gives 0) or an index past the end gives nullptr, as does a step into a
  // scalar. An empty path returns this node.
  const Json* At(std::string_view path) const {
    const Json* node = this;
    while (node != nullptr && !path.empty()) {
      const std::size_t dot = path.find('.');
      const std::string part(path.substr(0, dot));
      // Without a dot, substr(0, npos) takes the whole rest as the part and the path becomes
      // empty, so the loop ends after this step.
      path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
      const Json* next = nullptr;
      if (node->type == Type::kObject) {
        for (const auto& [key, value] : node->members) {
          if (key == part) next = &value;
        }
      } else if (node->type == Type::kList) {
        // Stops at the first character that is not a digit; "2x" is read as 2.
        const std::size_t index = std::strtoul(part.c_str(), nullptr, 10);
        if (index >= 1 && index <= node->items.size()) next = &node->items[index - 1];
      }
      node = next;
    }
    return node;
  }
};

// A recursive-descent parser over a string_view. `at_` is the only cursor, and every method
// advances it past what it accepted. The viewed text must outlive the parser, which Parse keeps
// local.
class JsonParser {
 public:
  // nullopt unless `text` is exactly one JSON value (white space around it allowed).
  static std::optional<Json> Parse(std::string_view text) {
    JsonParser parser(text);
    std::optional<Json> value = parser.Value();
    parser.Space();
    // Anything other than white space after the value, such as "1 2", makes the whole parse fail.
    if (!value || parser.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonParser(std::string_view text) : s_(text) {}

  void Space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t'))
      ++at_;
  }
  // Skips white space before looking, so callers never skip it themselves.
  bool Eat(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Does not skip white space; Value has already done so before it tries the literals.
  bool Word(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  std::optional<std::string> String() {
    if (!Eat('"')) return std::nullopt;
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      // Raw control characters inside a string are rejected; only escaped forms are accepted.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c == '\\') {
        if (at_ >= s_.size()) return std::nullopt;
        const char e = s_[at_++];
        if (e == 'u') {
          if (at_ + 4 > s_.size()) return std::nullopt;
          // The four hex digits are converted with strtoul, and the result is stored as one char.
          c = static_cast<char>(std::strtoul(std::string(s_.substr(at_, 4)).c_str(), nullptr, 16));
          at_ += 4;
        } else {
          // The two views line up position by position. For example, 'n' sits at index 5 of
          // `from`, and index 5 of `to` holds '\n'.
          const std::string_view from = "\"\\/bfnrt";
          const std::string_view to = "\"\\/\b\f\n\r\t";
          const std::size_t i = from.find(e);
          if (i == std::string_view::npos) return std::nullopt;
          c = to[i];
        }
      }
      out += c;
    }
    if (!Eat('"')) return std::nullopt;
    return out;
  }
  std::optional<Json> Value() {
    Space();
    Json v;
    if (at_ >= s_.size()) return std::nullopt;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.type = Json::Type::kObject;
      // An empty object is accepted at once. After a comma a key must follow, so a trailing comma
      // fails in String.
      if (Eat('}')) return v;
      do {
        std::optional<std::string> key = String();
        if (!key || !Eat(':')) return std::nullopt;
        std::optional<Json> member = Value();
        if (!member) return std::nullopt;
        v.members.emplace_back(*key, *member);
      } while (Eat(','));
      if (!Eat('}')) return std::nullopt;
    } else if (c == '[') {
      ++at_;
      v.type = Json::Type::kList;
      if (Eat(']')) return v;
      do {
        std::optional<Json> item = Value();
        if (!item) return std::nullopt;
        v.items.push_back(*item);
      } while (Eat(','));
      if (!Eat(']')) return std::nullopt;
    } else if (c == '"') {
      std::optional<std::string> text = String();
      if (!text) return std::nullopt;
      v.type = Json::Type::kString;
      v.text = *text;
    } else if (Word("true") || Word("false")) {
      v.type = Json::Type::kBool;
      v.flag = c == 't';
    } else if (Word("null")) {
      v.type = Json::Type::kNull;
    } else {
      // A number is scanned greedily over the characters a number may contain, and strtod must
      // then consume all of them. "1.2.3" is scanned in full, but strtod stops at the second dot,
      // so it is rejected at the check below.
      const std::size_t start = at_;
      while (at_ < s_.size() &&
             std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos)
        ++at_;
      if (at_ == start) return std::nullopt;
      v.type = Json::Type::kNumber;
      v.text = std::string(s_.substr(start, at_ - start));
      char* end = nullptr;
      v.number = std::strtod(v.text.c_str(), &end);
      if (end != v.text.c_str() + v.text.size()) return std::nullopt;
    }
    return v;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace clitest
