#pragma once

#include <string>
#include <vector>

namespace wireview {

// The Landlock ABI version the running kernel offers, 0 when it offers none
// (not built in, or not enabled at boot).
int LandlockAbi();

// Confines this process, and whatever it would start, with Landlock: files
// and folders may be read only at or beneath the folders `read_beneath`
// (their real paths, as the kernel resolves them) and the single files
// `read_files`; nothing may be written, truncated, made, removed, renamed
// or run anywhere; and, where the kernel's ABI has them, no TCP port may be
// bound or connected to (ABI 4), no abstract unix socket outside the
// process reached and no signal sent out of it (ABI 6). The rights an older
// ABI does not know are left out, so that the rest still holds. Files
// already open (standard output) keep working. Needs no_new_privs (set here
// too). Returns "" once the process is confined, else why it is not: the
// kernel lacks Landlock ("Landlock is not available: ...") or a call failed.
std::string RaiseLandlockWall(const std::vector<std::string>& read_beneath,
                              const std::vector<std::string>& read_files);

}  // namespace wireview
