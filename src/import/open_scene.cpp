#include "import/open_scene.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>

#include "io/fd_stream.hpp"
#include "io/line_reader.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

SceneReadResult Failure(const std::string& path, const std::string& reason) {
  SceneReadResult failed;
  failed.error = path + ": " + reason;
  return failed;
}

// A file opened to be read as a scene, closed with this.
class SceneFile {
 public:
  // Opens `path` without waiting (a FIFO with no writer would wait for ever)
  // and checks it before anything is read: only a regular file is a scene.
  // On failure reason() says why.
  explicit SceneFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
      reason_ = std::string("cannot open: ") + std::strerror(errno);
      return;
    }
    if (::fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode)) {
      reason_ = S_ISDIR(info_.st_mode) ? "is a directory" : "not a regular file";
      Close();
      return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  ~SceneFile() { Close(); }
  SceneFile(const SceneFile&) = delete;
  SceneFile& operator=(const SceneFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& reason() const { return reason_; }
  int fd() const { return fd_; }
  std::uint64_t size() const { return static_cast<std::uint64_t>(info_.st_size); }

  // Reads the first line into `kind`; the errno value of a failed read, or
  // 0. The file is left wherever the read got to.
  int ReadKind(SceneFileKind& kind) {
    LineReader first_line(fd_, kSceneTextHeaderLine);
    std::string line;
    switch (first_line.Next(line)) {
      case LineReader::Result::Error: return first_line.error();
      case LineReader::Result::Line:
        kind = IsSceneTextHeader(line) ? SceneFileKind::Native : SceneFileKind::Model;
        break;
      case LineReader::Result::End:
      case LineReader::Result::TooLong: kind = SceneFileKind::Model; break;
    }
    return 0;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  struct stat info_ {};
  std::string reason_;
};

}  // namespace

// The import child's address space: enough for what a model of this size
// needs (a tenfold of the file in the import library's own structures, and
// as much again to join and convert), never more than most of this machine's
// memory, so that a small hostile file that declares a huge mesh ends at
// the limit instead of pushing the desktop into swap. A lower ceiling than
// the file asks for (a thumbnail's) always holds.
std::uint64_t AddressSpaceFor(std::uint64_t file_bytes, std::uint64_t ceiling) {
  constexpr std::uint64_t kBase = std::uint64_t{2} << 30;
  const std::uint64_t sized = kBase + 40 * std::min<std::uint64_t>(file_bytes, std::uint64_t{1} << 36);
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  std::uint64_t machine = kBase;
  if (pages > 0 && page_size > 0) {
    machine =
        std::max(kBase, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 4 * 3);
  }
  return std::min({sized, machine, ceiling});
}

std::optional<SceneFileKind> SceneFileKindOf(const std::string& path) {
  SceneFile file(path);
  SceneFileKind kind = SceneFileKind::Model;
  if (!file.is_open() || file.ReadKind(kind) != 0) return std::nullopt;
  return kind;
}

SceneReadResult OpenScene(const std::string& path, const ImportOptions& options, const LoadProgress& progress,
                          const std::atomic<bool>* cancel, const ChildSettings& child) {
  SceneFile file(path);
  if (!file.is_open()) return Failure(path, file.reason());
  SceneFileKind kind = SceneFileKind::Model;
  if (const int error = file.ReadKind(kind); error != 0) {
    return Failure(path, std::string("cannot read: ") + std::strerror(error));
  }
  const auto keep_going = [&](double fraction) {
    return (!progress || progress(fraction)) && (cancel == nullptr || !cancel->load());
  };

  if (kind == SceneFileKind::Native) {
    SceneReadResult read;
    if (::lseek(file.fd(), 0, SEEK_SET) != 0) {
      read.error = path + ": cannot read: " + std::strerror(errno);
      return read;
    }
    {
      FdInputBuffer buffer(file.fd());
      std::istream in(&buffer);
      const double size = std::max(1.0, static_cast<double>(file.size()));
      read = ReadSceneText(
          in, [&](long) { return keep_going(std::min(1.0, static_cast<double>(buffer.consumed()) / size)); });
      if (read.ok() && buffer.error() != 0) {
        read = SceneReadResult{};
        read.error = std::string("cannot read: ") + std::strerror(buffer.error());
      }
    }
    file.Close();
    if (!read.ok()) {
      read.error = read.line > 0 ? path + ":" + std::to_string(read.line) + ": " + read.error
                                 : path + ": " + read.error;
    }
    return read;
  }
  const std::uint64_t size = file.size();
  file.Close();
  ChildSettings sized = child;
  if (sized.limits.address_space != 0) {
    // The library holds a model's geometry in structures larger than the
    // file's own bytes (each vertex three floats or more, each face an
    // allocation of its own, compressed data unpacked), so a file larger
    // than the memory it may use could only end at that limit, later: it is
    // refused now, without a child.
    sized.limits.address_space = AddressSpaceFor(size, sized.limits.address_space);
    if (size > sized.limits.address_space)
      return Failure(path, MemoryLimitMessage(sized.limits.address_space));
  }
  SceneReadResult imported = ImportInChild(path, options, sized, keep_going, cancel);
  for (std::string& warning : imported.warnings) warning = path + ": " + warning;
  for (std::string& note : imported.notes) note = path + ": " + note;
  if (!imported.ok()) imported.error = path + ": " + imported.error;
  return imported;
}

}  // namespace wireview
