/*
 * Confines the calling process with Landlock, a Linux mechanism by which a process gives up rights
 * of its own. The ABI version decides which rights the ruleset handles and how much of its
 * structure is passed. Rules for the readable paths are then added, and the restriction comes
 * last, because the paths must be opened and granted before it takes hold. A failure at any step
 * returns a text built from errno and leaves the process without the restriction.
 */
#include "import/landlock_wall.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace wireview {
namespace {

// The kernel's Landlock interface, spelled out here: the system's header may
// be older than the running kernel, and the rights of the later ABIs are a
// stable part of the kernel's interface.
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kRemoveDir = 1ULL << 4;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeChar = 1ULL << 6;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kMakeSock = 1ULL << 9;
constexpr std::uint64_t kMakeFifo = 1ULL << 10;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
constexpr std::uint64_t kMakeSym = 1ULL << 12;
constexpr std::uint64_t kRefer = 1ULL << 13;     // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;  // ABI 5
constexpr std::uint64_t kBindTcp = 1ULL << 0;    // ABI 4, network
constexpr std::uint64_t kConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnix = 1ULL << 0;  // ABI 6, scopes
constexpr std::uint64_t kScopeSignal = 1ULL << 1;
constexpr unsigned kRulePathBeneath = 1;
constexpr unsigned kCreateRulesetVersion = 1U << 0;

// The fields follow the kernel's order, each later one belonging to a later ABI, so a prefix is a
// valid older structure: 8 bytes for ABI 3, 16 for ABI 5, 24 for ABI 6.
struct RulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};

// Packed because the kernel's structure is: 12 bytes, without the padding that would otherwise
// round it up to 16.
struct __attribute__((packed)) PathBeneathAttr {
  std::uint64_t allowed_access;
  std::int32_t parent_fd;
};

long CreateRuleset(const RulesetAttr* attr, std::size_t size, unsigned flags) {
  return ::syscall(__NR_landlock_create_ruleset, attr, size, flags);
}

// The file-system rights this ABI knows, every one of them handled (and so
// refused unless a rule grants it).
std::uint64_t FileRights(int abi) {
  std::uint64_t rights = kExecute | kWriteFile | kReadFile | kReadDir | kRemoveDir | kRemoveFile | kMakeChar |
                         kMakeDir | kMakeReg | kMakeSock | kMakeFifo | kMakeBlock | kMakeSym;
  // The kernel refuses a ruleset that names a right it does not know, so each one waits for its
  // ABI. ABI 4 yields the same set as ABI 3, since it added only network rights.
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Sole owner of a descriptor. Copying is deleted so that it is closed once, and a negative value
// is kept for the caller to test.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool AddRule(int ruleset, const std::string& path, std::uint64_t rights) {
  // O_PATH gives a handle that identifies the file without opening it for reading. The kernel's
  // rule holds on to the file itself, so the handle can be closed once the rule is added.
  const Fd target(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (target.get() < 0) return false;
  const PathBeneathAttr rule{rights, target.get()};
  return ::syscall(__NR_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0) == 0;
}

}  // namespace

int LandlockAbi() {
  const long abi = CreateRuleset(nullptr, 0, kCreateRulesetVersion);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

std::string RaiseLandlockWall(const std::vector<std::string>& read_beneath,
                              const std::vector<std::string>& read_files) {
  const long abi = CreateRuleset(nullptr, 0, kCreateRulesetVersion);
  if (abi <= 0) {
    return std::string("Landlock is not available: ") + (errno == ENOSYS       ? "not in this kernel"
                                                         : errno == EOPNOTSUPP ? "not enabled"
                                                                               : std::strerror(errno));
  }
  RulesetAttr attr{FileRights(static_cast<int>(abi)), 0, 0};
  // No rule ever grants these, so handling them refuses every TCP bind and connect.
  if (abi >= 4) attr.handled_access_net = kBindTcp | kConnectTcp;
  if (abi >= 6) attr.scoped = kScopeAbstractUnix | kScopeSignal;
  // An older kernel takes the shorter structure it knows.
  const std::size_t size = abi >= 6   ? sizeof attr
                           : abi >= 4 ? 2 * sizeof(std::uint64_t)
                                      : sizeof(std::uint64_t);
  const Fd ruleset(static_cast<int>(CreateRuleset(&attr, size, 0)));
  if (ruleset.get() < 0) return Failed("Landlock: cannot make the rules");
  // One path that cannot be opened ends the whole call before confinement. An empty list simply
  // grants nothing.
  for (const std::string& folder : read_beneath) {
    if (!AddRule(ruleset.get(), folder, kReadFile | kReadDir))
      return Failed("Landlock: cannot admit a folder");
  }
  for (const std::string& file : read_files) {
    // No kReadDir here: the kernel rejects a directory right in a rule for a regular file.
    if (!AddRule(ruleset.get(), file, kReadFile)) return Failed("Landlock: cannot admit a file");
  }
  // Without this, the kernel refuses the next call to an unprivileged process. It cannot be
  // undone, and stays set even if that call fails.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed("Landlock: no_new_privs");
  if (::syscall(__NR_landlock_restrict_self, ruleset.get(), 0) != 0)
    return Failed("Landlock: cannot confine");
  return {};
}

}  // namespace wireview
