#pragma once

#include <signal.h>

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

// While one lives, SIGTERM, SIGINT and SIGHUP end the program as they always
// do, by the signal itself (a shell sees 128 + its number), but first every
// temporary file still being written is removed: what the outputs would have
// replaced stays as it was, and nothing half-written is left beside it. A
// signal the program was started with ignored (nohup, a background job) stays
// ignored, and one that already has a handler keeps it.
//
// The handler is async-signal-safe: it reads the table, calls unlink, and
// ends the program by the signal's default action (or _exit), whichever
// thread it runs on. A file is entered before it is made, so a signal at any
// moment finds every file that exists; the one moment a file may be coming
// into being on another thread, the handler waits a bounded time for it.
// The dispositions are process-wide, so threads started before or after,
// and children (which get the default dispositions back at exec), are all
// as they would be without it. One at a time; ending it puts the previous
// dispositions back.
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
