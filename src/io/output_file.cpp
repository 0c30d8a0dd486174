#include "io/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "io/temporary_files.hpp"
#include "io/write_all.hpp"

namespace wireview {
namespace {

// As many symlinks as the kernel itself follows in one name.
constexpr int kMaxLinks = 40;
// The temporary file's name is ".NAME.XXXXXX"; a long NAME is shortened so
// that the temporary name stays within the usual 255 bytes.
constexpr std::size_t kMaxTemporaryBase = 200;

// The folder part of a name, with its trailing '/' ("" for a bare name).
std::string FolderPrefix(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string BaseName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FolderOf(const std::string& name) {
  const std::string prefix = FolderPrefix(name);
  return prefix.empty() ? std::string(".") : prefix;
}

int ReadLink(const std::string& name, std::string& link) {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t length = ::readlink(name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      link.assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Follows the symlinks of the name's last part until it names something that
// is not a symlink, or nothing. The folders on the way are the kernel's to
// resolve.
int FollowLinks(std::string& name) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    std::string link;
    if (const int error = ReadLink(name, link); error != 0) return error;
    if (!link.empty() && link.front() == '/') {
      name = std::move(link);
    } else {
      name = FolderPrefix(name).append(link);
    }
  }
  return ELOOP;
}

// Whether `name` is the entry /proc gives this process's descriptor 1:
// /proc/PID/fd/1 or /proc/PID/task/TID/fd/1, however its folder is spelled
// (/proc/self/fd, /proc/thread-self/fd and /dev/fd lead there).
bool IsStandardOutputEntry(const std::string& name) {
  if (BaseName(name) != "1") return false;
  char resolved[PATH_MAX];
  if (::realpath(FolderOf(name).c_str(), resolved) == nullptr) return false;
  const std::string_view folder(resolved);
  const std::string process = "/proc/" + std::to_string(::getpid());
  if (folder == process + "/fd") return true;
  // Only this process's own threads are listed under its task folder.
  const std::string task = process + "/task/";
  if (!folder.starts_with(task) || !folder.ends_with("/fd")) return false;
  const std::string_view thread = folder.substr(task.size(), folder.size() - task.size() - 3);
  return !thread.empty() &&
         std::all_of(thread.begin(), thread.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Standard output can be written: it is open, and not for reading only.
int StandardOutputWritable() {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return errno;
  return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

// What an output name turns out to be.
struct Resolved {
  OutputKind kind = OutputKind::Replace;
  std::string target;  // Replace: the name to rename over; Direct: the name to open
  bool exists = false;
  struct stat st {};
};

int Resolve(const std::string& path, Resolved& out) {
  if (path.empty()) return ENOENT;
  out = Resolved{};
  out.target = path;
  if (::stat(path.c_str(), &out.st) == 0) {
    out.exists = true;
    if (S_ISDIR(out.st.st_mode)) return EISDIR;
    if (!S_ISREG(out.st.st_mode)) {
      // Devices and FIFOs are opened by the name as given, so that names the
      // kernel resolves itself (/dev/stdout, /proc/self/fd/N) work too.
      out.kind = OutputKind::Direct;
      return 0;
    }
    return FollowLinks(out.target);
  }
  if (errno != ENOENT) return errno;
  // A new name, possibly through a dangling symlink: the file is created
  // where the last link points.
  if (const int error = FollowLinks(out.target); error != 0) return error;
  if (BaseName(out.target).empty()) return EISDIR;
  return 0;
}

int WritableIfExisting(const Resolved& resolved) {
  if (resolved.exists && ::faccessat(AT_FDCWD, resolved.target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// Creates a new, empty temporary file next to `target`, ".NAME.XXXXXX";
// returns its descriptor, or minus the errno value.
int CreateTemporary(const std::string& target, std::string& name) {
  std::string base = BaseName(target);
  if (base.size() > kMaxTemporaryBase) base.resize(kMaxTemporaryBase);
  return MakeTemporary(FolderPrefix(target) + "." + base + ".", name);
}

void SyncFolder(const std::string& target) {
  const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename is done; a folder that cannot be synced loses nothing now.
  [[maybe_unused]] const int synced = ::fsync(fd);
  ::close(fd);
}

}  // namespace

void IgnoreOutputSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGPIPE, SIGXFSZ}) ::sigaction(signal, &ignore, nullptr);
}

std::optional<FileIdentity> IdentifyPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return FileIdentity{st.st_dev, st.st_ino, "", S_ISCHR(st.st_mode)};
  if (errno != ENOENT) return std::nullopt;
  std::string target = path;
  if (FollowLinks(target) != 0) return std::nullopt;
  const std::string base = BaseName(target);
  if (base.empty() || ::stat(FolderOf(target).c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, base, false};
}

std::optional<FileIdentity> IdentifyDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, "", S_ISCHR(st.st_mode)};
}

bool IsSameFile(const std::optional<FileIdentity>& output, const std::optional<FileIdentity>& other,
                CharacterDevices devices) {
  if (!output || !other || *output != *other) return false;
  return devices == CharacterDevices::Count || !output->character_device;
}

bool NamesStandardOutput(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (IsStandardOutputEntry(name)) return true;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::string link;
    if (ReadLink(name, link) != 0 || link.empty()) return false;
    name = link.front() == '/' ? std::move(link) : FolderPrefix(name).append(link);
  }
  return false;
}

int CheckOutput(const std::string& path, OutputsAdmitted admitted) {
  if (NamesStandardOutput(path)) return StandardOutputWritable();
  Resolved resolved;
  if (const int error = Resolve(path, resolved); error != 0) return error;
  if (resolved.kind == OutputKind::Direct) {
    if (admitted == OutputsAdmitted::FilesAndStandardOutput) return kNotAFile;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (const int error = WritableIfExisting(resolved); error != 0) return error;
  std::string temporary;
  const int fd = CreateTemporary(resolved.target, temporary);
  if (fd < 0) return -fd;
  ::close(fd);
  RemoveTemporary(temporary);
  return 0;
}

std::string ErrorText(int error) {
  return error == kNotAFile ? std::string("not a regular file") : std::strerror(error);
}

OutputFile::~OutputFile() { Discard(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      finished_(std::exchange(other.finished_, false)),
      kind_(other.kind_),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    finished_ = std::exchange(other.finished_, false);
    kind_ = other.kind_;
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
  }
  return *this;
}

int OutputFile::Open(const std::string& path) {
  Discard();
  if (NamesStandardOutput(path)) {
    if (const int error = StandardOutputWritable(); error != 0) return error;
    OpenDescriptor(STDOUT_FILENO);
    return 0;
  }
  Resolved resolved;
  if (const int error = Resolve(path, resolved); error != 0) return error;
  if (resolved.kind == OutputKind::Direct) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    fd_ = fd;
    kind_ = OutputKind::Direct;
    target_ = path;
    return 0;
  }
  if (const int error = WritableIfExisting(resolved); error != 0) return error;
  std::string temporary;
  const int fd = CreateTemporary(resolved.target, temporary);
  if (fd < 0) return -fd;
  if (resolved.exists) {
    // The replacement keeps the replaced file's owner (where allowed) and
    // permissions.
    [[maybe_unused]] const int owned = ::fchown(fd, resolved.st.st_uid, resolved.st.st_gid);
    [[maybe_unused]] const int moded = ::fchmod(fd, resolved.st.st_mode & 0777);
  }
  fd_ = fd;
  kind_ = OutputKind::Replace;
  target_ = resolved.target;
  temporary_ = std::move(temporary);
  return 0;
}

void OutputFile::OpenDescriptor(int fd) {
  Discard();
  fd_ = fd;
  kind_ = OutputKind::Descriptor;
}

int OutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return EBADF;
  return WriteAll(fd_, std::string_view(static_cast<const char*>(data), size));
}

int OutputFile::Commit() {
  if (const int error = Finish(); error != 0) return error;
  return Publish();
}

int OutputFile::Finish() {
  if (fd_ < 0) return EBADF;
  int error = 0;
  switch (kind_) {
    case OutputKind::Descriptor: break;
    case OutputKind::Direct: error = ::close(fd_) == 0 ? 0 : errno; break;
    case OutputKind::Replace:
      error = ::fsync(fd_) == 0 ? 0 : errno;
      if (::close(fd_) != 0 && error == 0) error = errno;
      if (error != 0) {
        RemoveTemporary(temporary_);
        temporary_.clear();
      }
      break;
  }
  fd_ = -1;
  finished_ = error == 0;
  return error;
}

int OutputFile::Publish() {
  if (!finished_) return EBADF;
  finished_ = false;
  if (kind_ != OutputKind::Replace) return 0;
  const int error = RenameTemporary(temporary_, target_);
  if (error == 0) SyncFolder(target_);
  temporary_.clear();
  return error;
}

void OutputFile::Discard() {
  if (finished_) {
    finished_ = false;
    if (kind_ == OutputKind::Replace) RemoveTemporary(temporary_);
    temporary_.clear();
    return;
  }
  if (fd_ < 0) return;
  if (kind_ == OutputKind::Descriptor) {
    fd_ = -1;
    return;
  }
  ::close(std::exchange(fd_, -1));
  if (kind_ == OutputKind::Replace) RemoveTemporary(temporary_);
  temporary_.clear();
}

int WriteOutputFile(const std::string& path, std::string_view bytes) {
  OutputFile out;
  if (const int error = out.Open(path); error != 0) return error;
  if (const int error = out.Write(bytes); error != 0) return error;
  return out.Commit();
}

int PublishTogether(std::span<OutputFile* const> outputs, std::size_t* failed) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]->finished_) {
      if (failed != nullptr) *failed = i;
      for (OutputFile* output : outputs) output->Discard();
      return EBADF;
    }
  }
  std::vector<TemporaryRename> renames;
  std::vector<std::size_t> renamed_from;  // the output of each rename
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i]->kind_ != OutputKind::Replace) continue;
    renames.push_back({&outputs[i]->temporary_, &outputs[i]->target_});
    renamed_from.push_back(i);
  }
  std::size_t failed_rename = 0;
  const int error = RenameTemporaries(renames, failed_rename);
  for (std::size_t i = 0; i < renames.size(); ++i) {
    if (error == 0 || i < failed_rename) SyncFolder(outputs[renamed_from[i]]->target_);
  }
  if (error != 0 && failed != nullptr) *failed = renamed_from[failed_rename];
  for (OutputFile* output : outputs) {
    output->finished_ = false;
    output->temporary_.clear();
  }
  return error;
}

}  // namespace wireview
