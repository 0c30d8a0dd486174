#pragma once

namespace wireview {

// The most threads work is spread over (--threads takes 1 to this).
inline constexpr int kMaxThreads = 256;

// The processors this process may run on (its affinity mask, as `taskset`
// or a container's CPU set leave it), 1 to kMaxThreads: the default thread
// count. A machine's other processors would only be shared threads fighting
// over the same cores.
int AvailableThreads();

}  // namespace wireview
