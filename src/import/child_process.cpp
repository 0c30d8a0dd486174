#include "import/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <istream>
#include <streambuf>
#include <thread>
#include <vector>

#include "import/child_protocol.hpp"
#include "import/import_child.hpp"
#include "scene/io/scene_text.hpp"

// Builds with AddressSanitizer or ThreadSanitizer reserve terabytes of
// address space for their shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WIREVIEW_SANITIZER_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WIREVIEW_SANITIZER_SHADOW 1
#endif
#endif

namespace wireview {
namespace {

using Clock = std::chrono::steady_clock;

// How much of the child's standard error is kept: its message is one line,
// but a crashing child may write a report of any length.
constexpr std::size_t kMaxErrorBytes = 4096;
// The child's exit status when it could not become the import program (the
// shell's "command not found"); the import itself exits with 0 or 1.
constexpr int kCannotStart = 127;
// How often a wait looks at the stop request.
constexpr int kPollMs = 50;

std::string Seconds(std::chrono::milliseconds ms) {
  const auto whole = ms.count() / 1000;
  const auto tenths = ms.count() % 1000 / 100;
  return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : std::string()) + " s";
}

// A descriptor at 3 or above, closed on exec, so that the child's 0, 1 and 2
// can be set without clobbering it.
bool Lift(int& fd) {
  if (fd >= 3) return true;
  const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  fd = lifted;
  return fd >= 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The resident memory of process `pid` in bytes, 0 when it cannot be told.
std::uint64_t ResidentBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The child's standard output as a stream. Each read waits at most until the
// deadline and looks at the stop request while it waits; the child's
// standard error is collected at the same time, so that neither pipe can fill
// up and block the child.
class ChildOutput : public std::streambuf {
 public:
  enum class Stop { None, Deadline, Cancelled, ReadError, MemoryLimit };

  ChildOutput(int out, int err, pid_t child, Clock::time_point deadline, const std::atomic<bool>* cancel)
      : out_(out), err_(err), child_(child), deadline_(deadline), cancel_(cancel) {}

  // The reader has been told to stop.
  void Abandon() { abandoned_ = true; }
  // The child is stopped, as by a limit, once its resident memory passes
  // `bytes`: for the builds where its address space cannot be limited and
  // its sanitizer's own cap does not hold (ThreadSanitizer's).
  void WatchResidentMemory(std::uint64_t bytes) { resident_cap_ = bytes; }

  Stop stop() const { return stop_; }
  int read_error() const { return read_error_; }
  bool out_closed() const { return out_ < 0; }
  const std::string& errors() const { return errors_; }

  // One wait of at most kPollMs for either pipe. Returns false when the
  // deadline or the stop request has come, or a read failed.
  bool Pump(bool keep_output) {
    if (stop_ != Stop::None) return false;
    if (abandoned_ || (cancel_ != nullptr && cancel_->load())) {
      stop_ = Stop::Cancelled;
      return false;
    }
    const auto now = Clock::now();
    if (now >= deadline_) {
      stop_ = Stop::Deadline;
      return false;
    }
    if (resident_cap_ != 0 && ResidentBytes(child_) > resident_cap_) {
      stop_ = Stop::MemoryLimit;
      return false;
    }
    // Once the child has exited, nothing of its may keep its pipes open:
    // whatever it left running in its group is killed, so that the pipes
    // close now and not at the deadline.
    if (!group_killed_) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == child_) {
        ::kill(-child_, SIGKILL);
        group_killed_ = true;
      }
    }
    if (out_ < 0 && err_ < 0) {
      // Both pipes closed: only the exit is left to wait for.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count();
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::clamp<long long>(left, 1, kPollMs)));
    if (ready < 0) {
      if (errno == EINTR) return true;
      return Failed(errno);
    }
    if (fds[1].revents != 0) {
      char chunk[1024];
      const ssize_t n = ::read(err_, chunk, sizeof chunk);
      if (n > 0) {
        errors_.append(chunk, std::min(static_cast<std::size_t>(n),
                                       kMaxErrorBytes - std::min(kMaxErrorBytes, errors_.size())));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(err_);
      }
    }
    if (fds[0].revents != 0) {
      const ssize_t n = ::read(out_, buffer_, sizeof buffer_);
      if (n > 0) {
        if (keep_output) setg(buffer_, buffer_, buffer_ + n);
      } else if (n == 0) {
        CloseFd(out_);
      } else if (errno != EINTR && errno != EAGAIN) {
        return Failed(errno);
      }
    }
    return true;
  }

  ~ChildOutput() override {
    CloseFd(out_);
    CloseFd(err_);
  }

 protected:
  int_type underflow() override {
    while (gptr() == egptr()) {
      if (out_ < 0 || !Pump(true)) return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  bool Failed(int error) {
    read_error_ = error;
    stop_ = Stop::ReadError;
    return false;
  }

  int out_;
  int err_;
  pid_t child_;
  bool group_killed_ = false;
  std::uint64_t resident_cap_ = 0;
  Clock::time_point deadline_;
  const std::atomic<bool>* cancel_;
  bool abandoned_ = false;
  Stop stop_ = Stop::None;
  int read_error_ = 0;
  std::string errors_;
  char buffer_[1 << 16];
};

// This process's environment for the child, with the sanitizers' cap on
// resident memory set to `resident_cap` bytes where it is not 0. Options of
// the user's own are kept; the cap is added after them, so it wins.
std::vector<std::string> ChildEnvironment(std::uint64_t resident_cap) {
  std::vector<std::string> environment;
  const std::string cap =
      "hard_rss_limit_mb=" + std::to_string(std::max<std::uint64_t>(resident_cap >> 20, 1));
  bool asan = false;
  bool tsan = false;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    std::string entry = *variable;
    if (resident_cap != 0) {
      for (auto [name, seen] : {std::pair{"ASAN_OPTIONS=", &asan}, std::pair{"TSAN_OPTIONS=", &tsan}}) {
        if (entry.rfind(name, 0) == 0) {
          entry += (entry.size() > std::string_view(name).size() ? ":" : "") + cap;
          *seen = true;
        }
      }
    }
    environment.push_back(std::move(entry));
  }
  if (resident_cap != 0) {
    if (!asan) environment.push_back("ASAN_OPTIONS=" + cap);
    if (!tsan) environment.push_back("TSAN_OPTIONS=" + cap);
  }
  return environment;
}

std::string SignalName(int signal) {
  const char* description = ::sigdescr_np(signal);
  return description != nullptr ? description : "signal " + std::to_string(signal);
}

}  // namespace

bool AddressSpaceLimitApplies() {
#ifdef WIREVIEW_SANITIZER_SHADOW
  return false;
#else
  return true;
#endif
}

SceneReadResult ImportInChild(const std::string& path, const ImportOptions& options,
                              const ChildSettings& settings, const ChildProgress& progress,
                              const std::atomic<bool>* cancel) {
  SceneReadResult result;
  const ChildLimits& limits = settings.limits;

  // Everything the child needs is made here, before the fork: between fork
  // and exec only async-signal-safe calls are made.
  std::vector<std::string> args = ImportChildArguments(path, options);
  args.insert(args.begin(), "wireview");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const char* program = settings.program.c_str();
  const bool limit_space = limits.address_space != 0 && AddressSpaceLimitApplies();
  // A sanitizer build cannot run under an address-space limit, so its own
  // cap on resident memory stands in for it.
  const bool limit_resident = limits.address_space != 0 && !AddressSpaceLimitApplies();
  std::vector<std::string> environment = ChildEnvironment(limit_resident ? limits.address_space : 0);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || null_fd < 0 || !Lift(out[0]) ||
      !Lift(out[1]) || !Lift(err[0]) || !Lift(err[1]) || !Lift(null_fd)) {
    result.error = std::string("cannot start the import: ") + std::strerror(errno);
    for (int* fd : {&out[0], &out[1], &err[0], &err[1], &null_fd}) CloseFd(*fd);
    return result;
  }
  const rlimit cpu{static_cast<rlim_t>(limits.cpu_seconds), static_cast<rlim_t>(limits.cpu_seconds + 5)};
  const rlimit space{static_cast<rlim_t>(limits.address_space), static_cast<rlim_t>(limits.address_space)};
  const rlimit no_core{0, 0};
  sigset_t no_signals;
  sigemptyset(&no_signals);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  const long open_max = std::max(::sysconf(_SC_OPEN_MAX), 1024L);

  const auto started = Clock::now();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child dies with the viewer: a viewer that ends in the middle of a
    // load leaves nothing behind.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(kCannotStart);
    // A group of its own, so that whatever it starts is killed with it; and
    // nothing it runs gains privileges (no set-user-ID program).
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(kCannotStart);
    if (::dup2(null_fd, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(kCannotStart);
    if (::close_range(3, ~0U, 0) != 0) {
      for (long fd = 3; fd < open_max; ++fd) ::close(static_cast<int>(fd));
    }
    ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    ::sigaction(SIGPIPE, &default_action, nullptr);
    ::sigaction(SIGXFSZ, &default_action, nullptr);
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (limits.cpu_seconds > 0 && ::setrlimit(RLIMIT_CPU, &cpu) != 0) ::_exit(kCannotStart);
    if (limit_space && ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(kCannotStart);
    ::execve(program, argv.data(), envp.data());
    ::_exit(kCannotStart);
  }
  const int fork_error = errno;
  if (pid > 0) ::setpgid(pid, pid);  // as the child does, so that a kill right away reaches the group
  CloseFd(out[1]);
  CloseFd(err[1]);
  CloseFd(null_fd);
  if (pid < 0) {
    CloseFd(out[0]);
    CloseFd(err[0]);
    result.error = std::string("cannot start the import: ") + std::strerror(fork_error);
    return result;
  }
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);

  ChildOutput output(out[0], err[0], pid, started + limits.wall, cancel);
  if (limit_resident) output.WatchResidentMemory(limits.address_space);
  ChildMessages messages;
  {
    std::istream in(&output);
    messages = ReadChildMessages(in, [&](double fraction) {
      if ((progress && !progress(fraction)) || (cancel != nullptr && cancel->load())) {
        output.Abandon();
        return false;
      }
      return true;
    });
  }
  if (output.stop() == ChildOutput::Stop::None) output.Pump(false);  // notices a stop the reader saw

  // A child that has stopped writing too early, or that is still writing
  // what cannot be read, is killed; one that has closed its output is left
  // to exit, within the time limit. Whatever it started dies with it: its
  // process group is killed before it is reaped (until then its number
  // cannot be taken by another process).
  bool killed = false;
  int status = 0;
  rusage usage{};
  auto has_exited = [&] {
    for (;;) {
      siginfo_t info{};
      const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (r < 0 && errno == EINTR) continue;
      return r < 0 || info.si_pid == pid;  // a child that cannot be waited for counts as gone
    }
  };
  auto reap = [&] {
    ::kill(-pid, SIGKILL);
    for (;;) {
      const pid_t done = ::wait4(pid, &status, 0, &usage);
      if (done < 0 && errno == EINTR) continue;
      return;
    }
  };
  auto kill_child = [&] {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    killed = true;
    reap();
  };
  const bool ended = messages.end == ChildMessages::End::Scene || messages.end == ChildMessages::End::Error ||
                     messages.end == ChildMessages::End::Cut;
  if (output.stop() != ChildOutput::Stop::None || (!ended && !output.out_closed())) {
    kill_child();
  } else {
    bool gone = false;
    while (!(gone = has_exited())) {
      if (!output.Pump(false)) {
        kill_child();
        break;
      }
    }
    if (gone) reap();
  }

  switch (output.stop()) {
    case ChildOutput::Stop::Cancelled: result.error = "cancelled"; return result;
    case ChildOutput::Stop::MemoryLimit:
      result.error = MemoryLimitMessage(limits.address_space);
      return result;
    case ChildOutput::Stop::Deadline:
      result.error = "the import took longer than its limit of " + Seconds(limits.wall);
      return result;
    case ChildOutput::Stop::ReadError:
      result.error = std::string("cannot read from the import: ") + std::strerror(output.read_error());
      return result;
    case ChildOutput::Stop::None: break;
  }
  if (messages.end == ChildMessages::End::Cancelled) {
    result.error = "cancelled";
    return result;
  }
  if (!killed && WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const long cpu_used = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    if (signal == SIGXCPU ||
        (signal == SIGKILL && limits.cpu_seconds > 0 && cpu_used >= limits.cpu_seconds)) {
      result.error = "the import used more processor time than its limit of " +
                     std::to_string(limits.cpu_seconds) + " s";
    } else {
      result.error = "the import crashed (" + SignalName(signal) + ")";
    }
    return result;
  }
  const int exit_status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  switch (messages.end) {
    case ChildMessages::End::Error:
      result.error = messages.read.error;
      result.warnings = std::move(messages.read.warnings);
      return result;
    case ChildMessages::End::Scene:
      if (exit_status == 0) {
        result = std::move(messages.read);
        return result;
      }
      break;
    case ChildMessages::End::Malformed:
      result.error = "the import wrote malformed output (" + messages.read.error + ")";
      return result;
    case ChildMessages::End::Cut:
    case ChildMessages::End::Cancelled: break;
  }
  // Its output ended without a last message, or it failed after a scene: a
  // sanitizer that stopped it at its memory cap says so on standard error,
  // which is otherwise never taken for the reason.
  if (limit_resident && output.errors().find("hard rss limit exhausted") != std::string::npos) {
    result.error = MemoryLimitMessage(limits.address_space);
  } else if (exit_status == kCannotStart) {
    result.error = "cannot start the import program";
  } else if (exit_status > 0) {
    result.error = "the import failed with exit status " + std::to_string(exit_status);
  } else {
    result.error = "the import ended without a scene";
  }
  return result;
}

}  // namespace wireview
