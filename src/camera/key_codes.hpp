#pragma once

namespace wireview::key {

// The key codes the front ends deliver: the virtual-key numbers of the keys.
// A code names the physical key, not the character it types, so Shift+comma
// is still Comma and a letter is the same key in either case. The viewer
// moves the camera for some of them and ignores the rest; every other key has
// no code (0) at all.
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Enter = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Alt = 18;
inline constexpr int Pause = 19;
inline constexpr int CapsLock = 20;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
// The digits run from Digit0 to Digit0 + 9, the letters from A to Z, the
// function keys from F1 to F1 + 11.
inline constexpr int Digit0 = 48;
inline constexpr int A = 65;
inline constexpr int D = 68;
inline constexpr int S = 83;
inline constexpr int W = 87;
inline constexpr int Z = 90;
inline constexpr int F1 = 112;
inline constexpr int Comma = 188;
inline constexpr int Period = 190;

}  // namespace wireview::key
