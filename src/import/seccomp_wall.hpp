#pragma once

#include <string>

namespace wireview {

// Whether the running kernel takes seccomp filters.
bool SeccompAvailable();

// Installs a seccomp filter on this process, and whatever it would start,
// that refuses with EPERM (the call fails; nothing is killed) every system
// call a model reader has no business making: running a program (execve,
// execveat), making a process or a thread (fork, vfork, clone, clone3: the
// import runs on one thread), any socket (socket, socketpair, connect, bind,
// listen, accept), reaching into other processes (ptrace, process_vm_*,
// pidfd_getfd, kcmp), the file systems' and the kernel's administration
// (mount and the new mount calls, chroot, pivot_root, modules, kexec, swap,
// clocks, reboot), bpf, perf_event_open, the key ring, io_uring (whose work
// a filter would not see), namespaces and userfaultfd.
//
// A deny-list, not an allow-list: the import library's forty-odd readers, the
// C library's own choice of calls (which changes between its versions) and
// the sanitizer runtimes of the test builds make the set of honest calls a
// moving target, and one call missed would fail an honest import. The
// file system and the network are closed by the Landlock wall
// (landlock_wall.hpp); this filter closes the ways out that Landlock does
// not cover. Calls of another architecture's table (int 0x80) kill the
// process, libseccomp's default for a foreign architecture.
//
// Returns "" once installed, else why it is not ("seccomp is not
// available: ...").
std::string RaiseSeccompWall();

}  // namespace wireview
