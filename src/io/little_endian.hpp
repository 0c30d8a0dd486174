#pragma once

#include <cstdint>

namespace wireview {

// Integers as bytes, lowest first, whatever the host's own order: the form of
// the import child's messages and of the scene it sends.

inline void Store16(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xFFU);
  at[1] = static_cast<char>(value >> 8);
}

inline void Store32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
}

inline void Store64(char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
}

inline std::uint32_t Load16(const char* at) {
  const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])); };
  return byte(0) | byte(1) << 8;
}

inline std::uint32_t Load32(const char* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

inline std::uint64_t Load64(const char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

}  // namespace wireview
