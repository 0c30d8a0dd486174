#pragma once

namespace wireview {

// The most threads work is spread over (--threads takes 1 to this).
inline constexpr int kMaxThreads = 256;

// The machine's hardware threads, 1 to kMaxThreads.
int HardwareThreads();

}  // namespace wireview
