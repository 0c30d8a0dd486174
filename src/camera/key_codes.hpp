#pragma once

namespace wireview::key {

// The key codes the front ends deliver: the virtual-key numbers of the keys.
// A code names the physical key, not the character it types, so Shift+comma
// is still Comma and a letter is the same key in either case. The viewer
// moves the camera for some of them and ignores the rest; every other key has
// no code (0) at all.
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kShift = 16;
inline constexpr int kControl = 17;
inline constexpr int kAlt = 18;
inline constexpr int kPause = 19;
inline constexpr int kCapsLock = 20;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kPageUp = 33;
inline constexpr int kPageDown = 34;
inline constexpr int kEnd = 35;
inline constexpr int kHome = 36;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kInsert = 45;
inline constexpr int kDelete = 46;
// The digits run from Digit0 to Digit0 + 9, the letters from A to Z, the
// function keys from F1 to F1 + 11.
inline constexpr int kDigit0 = 48;
inline constexpr int kA = 65;
inline constexpr int kD = 68;
inline constexpr int kH = 72;
inline constexpr int kI = 73;
inline constexpr int kQ = 81;
inline constexpr int kS = 83;
inline constexpr int kW = 87;
inline constexpr int kZ = 90;
inline constexpr int kF1 = 112;
inline constexpr int kComma = 188;
inline constexpr int kPeriod = 190;

}  // namespace wireview::key
