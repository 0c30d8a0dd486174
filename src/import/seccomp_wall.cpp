#include "import/seccomp_wall.hpp"

#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstring>

namespace wireview {
namespace {

// Every call refused, by name: a name this libseccomp or this architecture
// does not know is skipped (seccomp_syscall_resolve_name gives
// __NR_SCMP_ERROR).
constexpr const char* kRefused[] = {
    // Running programs and making processes or threads.
    "execve",
    "execveat",
    "fork",
    "vfork",
    "clone",
    "clone3",
    // Sockets of every family.
    "socket",
    "socketpair",
    "connect",
    "bind",
    "listen",
    "accept",
    "accept4",
    // Other processes.
    "ptrace",
    "process_vm_readv",
    "process_vm_writev",
    "pidfd_getfd",
    "kcmp",
    "process_madvise",
    // File systems.
    "mount",
    "umount2",
    "pivot_root",
    "chroot",
    "fsopen",
    "fsconfig",
    "fsmount",
    "fspick",
    "move_mount",
    "open_tree",
    "mount_setattr",
    "name_to_handle_at",
    "open_by_handle_at",
    "quotactl",
    "quotactl_fd",
    "swapon",
    "swapoff",
    "acct",
    // The kernel.
    "kexec_load",
    "kexec_file_load",
    "init_module",
    "finit_module",
    "delete_module",
    "reboot",
    "bpf",
    "perf_event_open",
    "keyctl",
    "add_key",
    "request_key",
    "iopl",
    "ioperm",
    "settimeofday",
    "clock_settime",
    "clock_adjtime",
    "adjtimex",
    "sethostname",
    "setdomainname",
    "lookup_dcookie",
    "syslog",
    "personality",
    // Rings and namespaces.
    "io_uring_setup",
    "io_uring_enter",
    "io_uring_register",
    "unshare",
    "setns",
    "userfaultfd",
};

class Filter {
 public:
  Filter() : context_(::seccomp_init(SCMP_ACT_ALLOW)) {}
  ~Filter() {
    if (context_ != nullptr) ::seccomp_release(context_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  scmp_filter_ctx get() const { return context_; }

 private:
  scmp_filter_ctx context_;
};

std::string Failed(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

bool SeccompAvailable() {
  // PR_GET_SECCOMP fails with EINVAL where the kernel has no seccomp.
  return ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0 || errno != EINVAL;
}

std::string RaiseSeccompWall() {
  if (!SeccompAvailable()) return "seccomp is not available: not in this kernel";
  const Filter filter;
  if (filter.get() == nullptr) return "seccomp: cannot make the filter";
  for (const char* name : kRefused) {
    const int call = ::seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR || call < 0) continue;  // not a call of this architecture
    if (const int error = ::seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), call, 0); error != 0) {
      return Failed("seccomp: cannot refuse a call", -error);
    }
  }
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed("seccomp: no_new_privs", errno);
  if (const int error = ::seccomp_load(filter.get()); error != 0) {
    return -error == EINVAL || -error == ENOSYS
               ? "seccomp is not available: " + std::string(std::strerror(-error))
               : Failed("seccomp: cannot install the filter", -error);
  }
  return {};
}

}  // namespace wireview
