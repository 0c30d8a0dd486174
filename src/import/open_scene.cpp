#include "import/open_scene.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>

#include "import/fd_stream.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

// The native header is short: a first line longer than this is not one, and
// a binary file without line breaks is not read whole to find that out.
constexpr std::size_t kMaxHeaderBytes = 256;

SceneReadResult Failure(const std::string& path, const std::string& reason) {
  SceneReadResult failed;
  failed.error = path + ": " + reason;
  return failed;
}

}  // namespace

// The import child's address space: enough for what a model of this size
// needs (a tenfold of the file in the import library's own structures, and
// as much again to join and convert), never more than most of this machine's
// memory, so that a small hostile file that declares a huge mesh ends at
// the limit instead of pushing the desktop into swap.
std::uint64_t AddressSpaceFor(std::uint64_t file_bytes, std::uint64_t ceiling) {
  constexpr std::uint64_t kBase = std::uint64_t{2} << 30;
  const std::uint64_t sized = kBase + 40 * std::min<std::uint64_t>(file_bytes, std::uint64_t{1} << 36);
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  std::uint64_t most = ceiling;
  if (pages > 0 && page_size > 0) {
    most = std::min(most, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 4 * 3);
  }
  return std::min(sized, std::max(most, kBase));
}

SceneReadResult OpenScene(const std::string& path, const ImportOptions& options, const LoadProgress& progress,
                          const std::atomic<bool>* cancel, const ChildSettings& child) {
  // Opened without waiting (a FIFO with no writer would wait for ever) and
  // checked before anything is read: only a regular file is a scene.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failure(path, std::string("cannot open: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool directory = S_ISDIR(info.st_mode);
    ::close(fd);
    return Failure(path, directory ? "is a directory" : "not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  std::string first;
  {
    FdInputBuffer buffer(fd);
    std::istream file(&buffer);
    for (int c;
         first.size() <= kMaxHeaderBytes && (c = file.get()) != std::char_traits<char>::eof() && c != '\n';) {
      first.push_back(static_cast<char>(c));
    }
    if (buffer.error() != 0) {
      ::close(fd);
      return Failure(path, std::string("cannot read: ") + std::strerror(buffer.error()));
    }
  }
  const auto keep_going = [&](double fraction) {
    return (!progress || progress(fraction)) && (cancel == nullptr || !cancel->load());
  };

  if (first.size() <= kMaxHeaderBytes && IsSceneTextHeader(first)) {
    SceneReadResult read;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
      read.error = path + ": cannot read: " + std::strerror(errno);
      ::close(fd);
      return read;
    }
    {
      FdInputBuffer buffer(fd);
      std::istream file(&buffer);
      const double size = std::max(1.0, static_cast<double>(info.st_size));
      read = ReadSceneText(file, [&](long) {
        return keep_going(std::min(1.0, static_cast<double>(buffer.consumed()) / size));
      });
      if (read.ok() && buffer.error() != 0) {
        read = SceneReadResult{};
        read.error = std::string("cannot read: ") + std::strerror(buffer.error());
      }
    }
    ::close(fd);
    if (!read.ok()) {
      read.error = read.line > 0 ? path + ":" + std::to_string(read.line) + ": " + read.error
                                 : path + ": " + read.error;
    }
    return read;
  }
  ::close(fd);
  ChildSettings sized = child;
  if (sized.limits.address_space != 0) {
    sized.limits.address_space =
        AddressSpaceFor(static_cast<std::uint64_t>(info.st_size), sized.limits.address_space);
  }
  SceneReadResult imported = ImportInChild(path, options, sized, keep_going, cancel);
  for (std::string& warning : imported.warnings) warning = path + ": " + warning;
  if (!imported.ok()) imported.error = path + ": " + imported.error;
  return imported;
}

}  // namespace wireview
