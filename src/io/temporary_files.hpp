#pragma once

#include <signal.h>

#include <cstddef>
#include <span>
#include <string>

namespace wireview {

// The temporary files of the outputs being written (".NAME.XXXXXX" beside the
// name each will replace, see OutputFile). Each is entered in a fixed table
// before it is made and stays there until it is renamed over its name or
// removed, so that a signal that ends the program can remove every one of
// them (SignalCleanup) without allocating or locking anything.

// The most temporary files written at once; one more is refused (EMFILE).
inline constexpr int kMaxTemporaries = 16;

// Makes a new, empty temporary file named `prefix` and six random letters and
// digits (OutputFile's prefix is "FOLDER/.NAME."), with the usual mode of a
// new file (0666 less the umask). Returns its descriptor, open for writing,
// or minus the errno value (ENAMETOOLONG for a name the table cannot hold,
// EMFILE when the table is full); `name` is its name.
int MakeTemporary(const std::string& prefix, std::string& name);

// Renames the temporary file `name` over `target`; if that fails, removes
// it. Either way it is no longer one of the temporary files. Returns 0 or the
// errno value.
int RenameTemporary(const std::string& name, const std::string& target);

// Removes the temporary file `name`.
void RemoveTemporary(const std::string& name);

// One temporary file and the name it is to be renamed over.
struct TemporaryRename {
  const std::string* name = nullptr;
  const std::string* target = nullptr;
};

// Renames every temporary file of `renames` over its target, in order, as
// one step as far as the signals that end the program go: none of them ends
// it between two renames. On this thread every signal from outside the
// program (all but its own faults, SIGSEGV and the like) waits until the
// last rename; a SIGTERM, SIGINT or SIGHUP that a SignalCleanup's handler
// takes on another thread meanwhile ends the program right after it, and
// one taken before the first rename ends it with every target as it was.
// So every target holds either its new contents or, all of them, their old
// ones. When a rename fails, the temporary files not yet renamed are
// removed and `failed` is the index of the failing one (the ones before it
// stay renamed: a rename cannot be taken back). Returns 0 or the errno value.
int RenameTemporaries(std::span<const TemporaryRename> renames, std::size_t& failed);

// While one lives, SIGTERM, SIGINT and SIGHUP end the program as they always
// do, by the signal itself (a shell sees 128 + its number), but first every
// temporary file still being written is removed: what the outputs would have
// replaced stays as it was, and nothing half-written is left beside it. A
// signal the program was started with ignored (nohup, a background job) stays
// ignored, and one that already has a handler keeps it.
//
// The handler is async-signal-safe: it reads the table, calls unlink, and
// ends the program by the signal's default action (or _exit), whichever
// thread it runs on; while another thread renames a set of temporary files
// (RenameTemporaries) it only leaves the end to that thread. A file is entered before it is made, so a signal
// at any moment finds every file that exists; the one moment a file may be coming into being on another
// thread, the handler waits a bounded time for it. The dispositions are process-wide, so threads started
// before or after, and children (which get the default dispositions back at exec), are all as they would be
// without it. One at a time; ending it puts the previous dispositions back.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

 private:
  struct sigaction previous_[3]{};
  bool installed_[3] = {false, false, false};
};

}  // namespace wireview
