#pragma once
// A stored text of the record: a length byte and 255 bytes. Vor writes UTF-8 cut
// on a character boundary; what it reads back may be in an 8-bit code page.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"

namespace vor {

struct ShortString {
  static constexpr std::size_t kCapacity = 255;

  std::uint8_t length;
  char bytes[kCapacity];

  // The stored bytes exactly.
  std::string raw() const { return std::string(bytes, length); }
  // The stored bytes as UTF-8 for showing.
  std::string text() const { return DisplayText(raw()); }
  void assign(std::string_view utf8) {
    const std::string cut = CutUtf8(utf8, kCapacity);
    length = static_cast<std::uint8_t>(cut.size());
    std::memcpy(bytes, cut.data(), cut.size());
    std::memset(bytes + cut.size(), 0, kCapacity - cut.size());
  }
  ShortString& operator=(std::string_view utf8) {
    assign(utf8);
    return *this;
  }
  bool operator==(const ShortString& o) const {
    return length == o.length && std::memcmp(bytes, o.bytes, length) == 0;
  }
};

static_assert(sizeof(ShortString) == 256);

}  // namespace vor
