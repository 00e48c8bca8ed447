// SPDX-License-Identifier: MIT
// IPv4 and IPv6 hosts, written as the URL Standard's numbered steps.
#include "url/ip_address.h"

#include "url/code_points.h"

namespace tavolo::url {
namespace {

// Anything above 2^32 fails every later check, so larger values saturate here.
constexpr uint64_t kSaturated = uint64_t{1} << 40;

// URL Standard, "IPv4 number parser".
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2-4. The radix: "0x"/"0X" prefix means 16, a leading "0" means 8.
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 5. If input is the empty string, then return (0, true).
  if (input.empty()) return 0;
  // 6. If input contains a code point that is not a radix-R digit, then return failure.
  uint64_t value = 0;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (radix != 16 && c >= '0' && c < '0' + radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    // 7. The mathematical integer value, saturated so that it cannot overflow.
    value = value * radix + digit;
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

}  // namespace

// URL Standard, "ends in a number checker".
bool ends_in_a_number(std::string_view input) {
  // 1-2. Split on '.', and drop an empty last part unless it is the only one.
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;
  }
  // 3. Let last be the last item in parts.
  const size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
    if (digits) return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  return parse_ipv4_number(last).has_value();
}

// URL Standard, "IPv4 parser".
std::optional<uint32_t> parse_ipv4(std::string_view input) {
  // 1-2. Split on U+002E (.); an empty last part is dropped when there are others.
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  // 3. If parts's size is greater than 4, then return failure.
  std::array<std::string_view, 4> items;
  size_t count = 0;
  for (size_t start = 0;;) {
    if (count == items.size()) return std::nullopt;
    const size_t dot = input.find('.', start);
    items[count++] =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 4-5. Parse every part as an IPv4 number.
  std::array<uint64_t, 4> numbers{};
  for (size_t i = 0; i < count; ++i) {
    const auto number = parse_ipv4_number(items[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  // 7. If any item in numbers is greater than 255, other than the last: failure.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. If the last item in numbers is >= 256^(5 - numbers's size), then return failure.
  const uint64_t last = numbers[count - 1];
  if (last >= (uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  // 9-11. ipv4 = last, plus each earlier number times 256^(3 - counter).
  uint64_t ipv4 = last;
  for (size_t counter = 0; counter + 1 < count; ++counter) ipv4 += numbers[counter] << (8 * (3 - counter));
  return static_cast<uint32_t>(ipv4);
}

// URL Standard, "IPv4 serializer".
std::string serialize_ipv4(uint32_t address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output += '.';
  }
  return output;
}

// URL Standard, "IPv6 parser".
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  // 1-4. address of eight zero pieces, pieceIndex, compress, pointer.
  Ipv6Address address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  auto c = [&]() -> int { return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1; };
  auto remaining_starts_with = [&](char ch) {
    return pointer + 1 < input.size() && input[pointer + 1] == ch;
  };

  // 5. If c is U+003A (:): remaining must start with it too.
  if (c() == ':') {
    if (!remaining_starts_with(':')) return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (c() != -1) {
    // 6.1. If pieceIndex is 8, then return failure.
    if (piece_index == 8) return std::nullopt;
    // 6.2. If c is U+003A (:): a second compression fails.
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3-6.4. Up to four hex digits.
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(c())) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
      ++pointer;
      ++length;
    }
    // 6.5. If c is U+002E (.): an embedded IPv4 address.
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(c())) return std::nullopt;
        while (is_ascii_digit(c())) {
          const unsigned number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // 6.6. Otherwise, if c is U+003A (:): it must not end the input.
    if (c() == ':') {
      ++pointer;
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      // 6.7. Otherwise, if c is not the EOF code point, then return failure.
      return std::nullopt;
    }
    // 6.8. Set address[pieceIndex] to value; increase pieceIndex by 1.
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  // 7. If compress is non-null: move the pieces after it to the end.
  if (compress) {
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if compress is null and pieceIndex is not 8, then return failure.
    return std::nullopt;
  }
  return address;
}

// URL Standard, "IPv6 serializer": the first longest run of two or more zero pieces
// becomes "::".
std::string serialize_ipv6(const Ipv6Address& address) {
  std::optional<size_t> compress;
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string output;
  bool ignore0 = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      output += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (address[i] >> shift) & 0xF;
      if (leading && nibble == 0 && shift != 0) continue;
      leading = false;
      output += kHex[nibble];
    }
    if (i != 7) output += ':';
  }
  return output;
}

}  // namespace tavolo::url
