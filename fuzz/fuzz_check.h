// What the fuzz targets share: a check that stays on in every build type (a failed one aborts
// with the condition, which libFuzzer reports as a crash and saves the input), and a reader
// that carves typed values out of the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace fuzz {

// Takes values off the front of the input; past the end every value is zero and every text empty.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Value() {
    T value{};
    const std::size_t n = sizeof(T) < size_ ? sizeof(T) : size_;
    if (n != 0) std::memcpy(&value, data_, n);
    Skip(n);
    return value;
  }

  // Bytes up to the next `separator` (dropped) or the end.
  std::string_view Field(char separator = '\0') {
    const std::string_view rest = Rest();
    const std::size_t end = rest.find(separator);
    const std::string_view field = rest.substr(0, end);
    Skip(end == std::string_view::npos ? rest.size() : end + 1);
    return field;
  }

  std::string_view Rest() const { return {reinterpret_cast<const char*>(data_), size_}; }
  bool Empty() const { return size_ == 0; }

 private:
  void Skip(std::size_t n) {
    data_ += n;
    size_ -= n;
  }

  const std::uint8_t* data_;
  std::size_t size_;
};

// One character per byte, as the program widens battery and file text.
inline std::wstring Widen(std::string_view bytes) {
  std::wstring out;
  for (char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace fuzz
