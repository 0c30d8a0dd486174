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

#include "import/child_end.hpp"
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
// AddressSanitizer's leak check, which runs at exit.
#if defined(__SANITIZE_ADDRESS__)
#define WIREVIEW_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WIREVIEW_LEAK_CHECK 1
#endif
#endif

namespace wireview {
namespace {

using Clock = std::chrono::steady_clock;

// How much of the child's standard error is kept: its message is one line,
// but a crashing child may write a report of any length.
constexpr std::size_t kMaxErrorBytes = 4096;
// How often a wait looks at the stop request.
constexpr int kPollMs = 50;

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
  using Stop = ChildStop;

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
  // What has arrived and not been read: the bytes buffered, else what one
  // read that does not wait finds (the pipe is non-blocking). Never waits
  // for more, so that a child that keeps its output open after its last
  // message cannot hold the reader.
  std::streamsize showmanyc() override {
    if (out_ < 0) return -1;
    const ssize_t n = ::read(out_, buffer_, sizeof buffer_);
    if (n > 0) {
      setg(buffer_, buffer_, buffer_ + n);
      return n;
    }
    return 0;
  }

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

// The child's environment: the sanitizer runtimes' settings of this
// process and nothing else of it, then `extra`. The import needs no
// variable: the child never sets a locale (it runs in the "C" locale
// whatever LANG says), the import library reads only
// ASSIMP_ENABLE_DEV_IMPORTERS (its unfinished readers, which are not
// wanted), and nothing it does looks for HOME, PATH or a display. The
// sanitizers' own (ASAN_, UBSAN_, LSAN_, TSAN_OPTIONS) say where and how a
// test build reports. Their cap on resident memory is set to `resident_cap`
// bytes where it is not 0, after the user's options, so that it wins; and
// an AddressSanitizer build's leak check is off in the child, whose walls
// refuse the tracer process it would start at exit.
std::vector<std::string> ChildEnvironment(std::uint64_t resident_cap, const std::vector<std::string>& extra) {
  constexpr std::string_view kAsan = "ASAN_OPTIONS=";
  constexpr std::string_view kTsan = "TSAN_OPTIONS=";
  constexpr std::string_view kOthers[] = {"UBSAN_OPTIONS=", "LSAN_OPTIONS="};
  const auto starts = [](std::string_view entry, std::string_view name) { return entry.rfind(name, 0) == 0; };
  std::vector<std::string> environment;
  std::string asan(kAsan);  // with the user's options, if any
  std::string tsan(kTsan);
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    if (starts(entry, kAsan)) {
      asan = entry;
    } else if (starts(entry, kTsan)) {
      tsan = entry;
    } else if (starts(entry, kOthers[0]) || starts(entry, kOthers[1])) {
      environment.emplace_back(entry);
    }
  }
  const auto add = [](std::string& options, std::string_view name, const std::string& option) {
    if (options.size() > name.size()) options.push_back(':');
    options.append(option);
  };
  if (resident_cap != 0) {
    const std::string cap =
        "hard_rss_limit_mb=" + std::to_string(std::max<std::uint64_t>(resident_cap >> 20, 1));
    add(asan, kAsan, cap);
    add(tsan, kTsan, cap);
  }
#ifdef WIREVIEW_LEAK_CHECK
  add(asan, kAsan, "detect_leaks=0");
#endif
  for (auto [options, name] : {std::pair{&asan, kAsan}, std::pair{&tsan, kTsan}}) {
    if (options->size() > name.size()) environment.push_back(std::move(*options));
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

// What the child is started with, all made before the fork: between fork
// and exec only async-signal-safe calls are made.
struct ChildCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  rlimit cpu{};
  rlimit space{};
  bool limit_cpu = false;
  bool limit_space = false;
  long open_max = 1024;
};

ChildCommand PrepareChild(const std::string& path, const ImportOptions& options,
                          const ChildSettings& settings, bool limit_resident) {
  const ChildLimits& limits = settings.limits;
  ChildCommand command;
  command.program = settings.program;
  command.arguments = ImportChildArguments(path, options);
  command.arguments.insert(command.arguments.begin(), "wireview");
  command.environment = ChildEnvironment(limit_resident ? limits.address_space : 0, settings.environment);
  for (std::string& arg : command.arguments) command.argv.push_back(arg.data());
  command.argv.push_back(nullptr);
  for (std::string& variable : command.environment) command.envp.push_back(variable.data());
  command.envp.push_back(nullptr);
  command.cpu = {static_cast<rlim_t>(limits.cpu_seconds), static_cast<rlim_t>(limits.cpu_seconds + 5)};
  command.space = {static_cast<rlim_t>(limits.address_space), static_cast<rlim_t>(limits.address_space)};
  command.limit_cpu = limits.cpu_seconds > 0;
  command.limit_space = limits.address_space != 0 && AddressSpaceLimitApplies();
  command.open_max = std::max(::sysconf(_SC_OPEN_MAX), 1024L);
  return command;
}

// The child's pipes: its standard output and error, and /dev/null for its
// input.
struct ChildPipes {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int null_fd = -1;

  // The errno value of a failure, or 0.
  int Open() {
    null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || null_fd < 0 || !Lift(out[0]) ||
        !Lift(out[1]) || !Lift(err[0]) || !Lift(err[1]) || !Lift(null_fd)) {
      const int error = errno;
      for (int* fd : {&out[0], &out[1], &err[0], &err[1], &null_fd}) CloseFd(*fd);
      return error != 0 ? error : EMFILE;
    }
    return 0;
  }
  // The child's ends, closed in the parent once it is started.
  void CloseChildEnds() {
    CloseFd(out[1]);
    CloseFd(err[1]);
    CloseFd(null_fd);
  }
};

// Forks and execs the child in a process group of its own; returns its pid,
// or -1 with errno set.
pid_t StartChild(const ChildCommand& command, const ChildPipes& pipes) {
  const rlimit no_core{0, 0};
  sigset_t no_signals;
  sigemptyset(&no_signals);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child dies with the viewer: a viewer that ends in the middle of a
    // load leaves nothing behind.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(kCannotStartChild);
    // A group of its own, so that whatever it starts is killed with it; and
    // nothing it runs gains privileges (no set-user-ID program).
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(kCannotStartChild);
    if (::dup2(pipes.null_fd, 0) < 0 || ::dup2(pipes.out[1], 1) < 0 || ::dup2(pipes.err[1], 2) < 0) {
      ::_exit(kCannotStartChild);
    }
    if (::close_range(3, ~0U, 0) != 0) {
      for (long fd = 3; fd < command.open_max; ++fd) ::close(static_cast<int>(fd));
    }
    ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    ::sigaction(SIGPIPE, &default_action, nullptr);
    ::sigaction(SIGXFSZ, &default_action, nullptr);
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (command.limit_cpu && ::setrlimit(RLIMIT_CPU, &command.cpu) != 0) ::_exit(kCannotStartChild);
    if (command.limit_space && ::setrlimit(RLIMIT_AS, &command.space) != 0) ::_exit(kCannotStartChild);
    ::execve(command.program.c_str(), command.argv.data(), command.envp.data());
    ::_exit(kCannotStartChild);
  }
  const int fork_error = errno;
  if (pid > 0) ::setpgid(pid, pid);  // as the child does, so that a kill right away reaches the group
  errno = fork_error;
  return pid;
}

// Reads the child's answer, then ends it: a child whose answer is whole
// (its scene, its reason, or output that breaks the rules), that was
// stopped, or that is still writing what cannot be read, is killed at once
// with its process group; one whose output ended without a last message is
// given until the time limit to exit, so that its end can say why. Whatever
// it started dies with it: its process group is killed before it is reaped
// (until then its number cannot be taken by another process).
ChildEnd WaitForChild(pid_t pid, ChildOutput& output, const ChildProgress& progress,
                      const std::atomic<bool>* cancel) {
  ChildEnd end;
  {
    std::istream in(&output);
    end.messages = ReadChildMessages(in, [&](double fraction) {
      if ((progress && !progress(fraction)) || (cancel != nullptr && cancel->load())) {
        output.Abandon();
        return false;
      }
      return true;
    });
  }
  if (output.stop() == ChildStop::None && end.messages.end != ChildMessages::End::Scene &&
      end.messages.end != ChildMessages::End::Error) {
    output.Pump(false);  // notices a stop the reader saw
  }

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
    end.killed = true;
    reap();
  };
  if (output.stop() != ChildStop::None || end.messages.end != ChildMessages::End::Cut ||
      !output.out_closed()) {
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
  end.stop = output.stop();
  end.read_error = output.read_error();
  end.status = status;
  end.cpu_seconds_used = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
  end.errors = output.errors();
  return end;
}

}  // namespace

ChildLimits ThumbnailLimits() {
  ChildLimits limits;
  limits.wall = std::chrono::seconds(10);
  limits.cpu_seconds = 10;
  limits.address_space = std::uint64_t{1} << 30;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0) {
    limits.address_space = std::min(
        limits.address_space, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 4);
  }
  return limits;
}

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
  const ChildLimits& limits = settings.limits;
  // A sanitizer build cannot run under an address-space limit, so its own
  // cap on resident memory stands in for it.
  const bool limit_resident = limits.address_space != 0 && !AddressSpaceLimitApplies();
  const ChildCommand command = PrepareChild(path, options, settings, limit_resident);
  ChildPipes pipes;
  SceneReadResult failed;
  if (const int error = pipes.Open(); error != 0) {
    failed.error = std::string("cannot start the import: ") + std::strerror(error);
    return failed;
  }
  const auto started = Clock::now();
  const pid_t pid = StartChild(command, pipes);
  const int start_error = errno;
  pipes.CloseChildEnds();
  if (pid < 0) {
    CloseFd(pipes.out[0]);
    CloseFd(pipes.err[0]);
    failed.error = std::string("cannot start the import: ") + std::strerror(start_error);
    return failed;
  }
  ::fcntl(pipes.out[0], F_SETFL, O_NONBLOCK);
  ::fcntl(pipes.err[0], F_SETFL, O_NONBLOCK);
  ChildOutput output(pipes.out[0], pipes.err[0], pid, started + limits.wall, cancel);
  if (limit_resident) output.WatchResidentMemory(limits.address_space);
  ChildEnd end = WaitForChild(pid, output, progress, cancel);
  end.resident_capped = limit_resident;
  return ExplainChildEnd(std::move(end), limits);
}

}  // namespace wireview
