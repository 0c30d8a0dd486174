#include "io/temporary_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

namespace wireview {
namespace {

// A slot of the table moves Free -> Claimed (its owner writes the name) ->
// Opening (the name is complete; the file may be coming into being) -> Open
// (the file exists) -> Free (renamed or removed). Only Opening and Open are
// of interest to the handler.
enum class SlotState : int { Free, Claimed, Opening, Open };

struct Slot {
  std::atomic<SlotState> state{SlotState::Free};
  std::atomic<pid_t> owner{0};  // the thread that makes the file, while Opening
  char path[PATH_MAX] = {};
};

static_assert(std::atomic<SlotState>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these atomics");

// Fixed storage, so that the handler neither allocates nor follows anything
// that may be moving.
Slot slots[kMaxTemporaries];
// Set by the handler before it looks at the table: no file is made after.
std::atomic<bool> ending{false};
// The process whose table this is: a child forked by it (the import child,
// before it execs) must not remove its parent's files.
std::atomic<pid_t> owner_process{0};
// Serializes the table's changes among threads; never taken by the handler.
std::mutex table_lock;
// Set while a thread renames a set of temporary files: a handler on another
// thread leaves the end to it (RenameTemporaries).
std::atomic<bool> publishing{false};
// The signal that is to end the program, stored by the handler before it
// looks at `publishing`: 0 until one comes.
std::atomic<int> ending_signal{0};

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// How long the handler waits for another thread's file to come into being:
// an open of a new file in a folder, bounded so that a thread that will
// never finish (stopped in a handler of its own) cannot hold the end back.
constexpr long kOpeningSpins = 50'000'000;

// Ends the program by `signal`'s default action. The signal is blocked while
// its handler runs, so it is raised, pending, and let through.
[[noreturn]] void EndBy(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached: the default action of each of the signals ends the program.
  ::_exit(128 + signal);
}

// Removes every temporary file that exists and ends the program by `signal`.
[[noreturn]] void RemoveAllAndEnd(int signal) {
  ending.store(true);
  const pid_t self = ::gettid();
  for (Slot& slot : slots) {
    SlotState state = slot.state.load();
    // A file another thread is making is waited for; this thread's own open
    // has either returned or not begun.
    for (long spin = 0; state == SlotState::Opening && slot.owner.load() != self && spin < kOpeningSpins;
         ++spin) {
      state = slot.state.load();
    }
    if (state == SlotState::Opening || state == SlotState::Open) ::unlink(slot.path);
  }
  EndBy(signal);
}

extern "C" void RemoveTemporariesAndEnd(int signal) {
  if (::getpid() != owner_process.load()) EndBy(signal);
  // The signal is stored before `publishing` is read, and the renaming
  // thread clears `publishing` before it reads the signal: either this
  // handler sees the renames going on (and that thread ends the program
  // once they are done) or that thread sees the signal, never neither.
  ending_signal.store(signal);
  if (publishing.load()) return;
  RemoveAllAndEnd(signal);
}

// Every signal that comes from outside the program; its own faults are
// delivered at once whatever the mask says, so they are left out.
sigset_t OutsideSignals() {
  sigset_t set;
  sigfillset(&set);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&set, fault);
  return set;
}

// The slot that holds the temporary file `name`; the table's lock is held.
Slot* Find(const std::string& name) {
  for (Slot& slot : slots) {
    if (slot.state.load() == SlotState::Open && name == slot.path) return &slot;
  }
  return nullptr;
}

}  // namespace

int MakeTemporary(const std::string& prefix, std::string& name) {
  static std::atomic<unsigned long> counter{0};
  constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (prefix.size() + 6 >= PATH_MAX) return -ENAMETOOLONG;
  const std::lock_guard<std::mutex> hold(table_lock);
  Slot* slot = nullptr;
  for (Slot& candidate : slots) {
    if (candidate.state.load() == SlotState::Free) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr) return -EMFILE;
  slot->state.store(SlotState::Claimed);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long bits =
        static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long>(::getpid()) << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15UL);
    std::string candidate = prefix;
    for (int i = 0; i < 6; ++i) {
      candidate += kDigits[bits % 36];
      bits /= 36;
    }
    std::memcpy(slot->path, candidate.c_str(), candidate.size() + 1);
    slot->owner.store(::gettid());
    slot->state.store(SlotState::Opening);
    // The handler sets `ending` before it reads the table, and this thread
    // marks the slot before it reads `ending`: either the handler sees the
    // slot (and removes the file) or this thread sees the end coming (and
    // makes nothing), never neither.
    if (ending.load()) {
      slot->state.store(SlotState::Claimed);
      while (true) ::pause();  // the handler is ending the program
    }
    const int fd = ::open(slot->path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    const int error = errno;
    if (fd >= 0) {
      slot->state.store(SlotState::Open);
      name = std::move(candidate);
      return fd;
    }
    slot->state.store(SlotState::Claimed);
    if (error != EEXIST) {
      slot->state.store(SlotState::Free);
      return -error;
    }
  }
  slot->state.store(SlotState::Free);
  return -EEXIST;
}

int RenameTemporary(const std::string& name, const std::string& target) {
  const std::lock_guard<std::mutex> hold(table_lock);
  const int error = ::rename(name.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (error != 0) ::unlink(name.c_str());
  if (Slot* slot = Find(name)) slot->state.store(SlotState::Free);
  return error;
}

int RenameTemporaries(std::span<const TemporaryRename> renames, std::size_t& failed) {
  const sigset_t outside = OutsideSignals();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &outside, &previous);
  const std::lock_guard<std::mutex> hold(table_lock);
  publishing.store(true);
  // A signal taken before the first rename ends the program with every
  // target as it was.
  if (const int signal = ending_signal.load(); signal != 0) {
    publishing.store(false);
    RemoveAllAndEnd(signal);
  }
  int error = 0;
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const std::string& name = *renames[i].name;
    if (error == 0 && ::rename(name.c_str(), renames[i].target->c_str()) != 0) {
      error = errno;
      failed = i;
    }
    if (error != 0) ::unlink(name.c_str());
    if (Slot* slot = Find(name)) slot->state.store(SlotState::Free);
  }
  publishing.store(false);
  if (const int signal = ending_signal.load(); signal != 0) RemoveAllAndEnd(signal);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

void RemoveTemporary(const std::string& name) {
  const std::lock_guard<std::mutex> hold(table_lock);
  ::unlink(name.c_str());
  if (Slot* slot = Find(name)) slot->state.store(SlotState::Free);
}

SignalCleanup::SignalCleanup() {
  owner_process.store(::getpid());
  for (int i = 0; i < 3; ++i) {
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    // The others wait while one removes the files: one end, not two.
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
  }
}

SignalCleanup::~SignalCleanup() {
  for (int i = 0; i < 3; ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
}

}  // namespace wireview
