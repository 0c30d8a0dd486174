#include "import/scene_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "import/fd_stream.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

bool WriteToFd(const SceneTable& objects, int fd, std::string& error) {
  FdOutputBuffer buffer(fd);
  std::ostream out(&buffer);
  WriteSceneText(objects, out);
  out.flush();
  if (!out) {
    error = std::strerror(buffer.error() != 0 ? buffer.error() : EIO);
    return false;
  }
  return true;
}

}  // namespace

bool WriteSceneFile(const SceneTable& objects, const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  if (path == "-") {
    std::fflush(stdout);
    if (!WriteToFd(objects, STDOUT_FILENO, error)) {
      error = "cannot write the scene to standard output: " + error;
      return false;
    }
    return true;
  }

  // A symlink stands for its target, which is what gets replaced.
  std::error_code ec;
  fs::path target = path;
  for (int hops = 0; fs::is_symlink(target, ec) && hops < 40; ++hops) {
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    if (fs::is_directory(status)) {
      error = "cannot write " + path + ": is a directory";
      return false;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && WriteToFd(objects, fd, error);
    if (fd < 0) error = std::strerror(errno);
    if (fd >= 0 && ::close(fd) != 0 && ok) error = std::strerror(errno);
    if (!ok || !error.empty()) {
      error = "cannot write " + path + ": " + error;
      return false;
    }
    return true;
  }

  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // The new file gets the permissions a newly created one would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) mode = old.st_mode & 07777;
  bool ok = ::fchmod(fd, mode) == 0 && WriteToFd(objects, fd, error) && ::fsync(fd) == 0;
  if (!ok && error.empty()) error = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    error = "cannot write " + path + ": " + error;
  }
  return ok;
}

}  // namespace wireview
