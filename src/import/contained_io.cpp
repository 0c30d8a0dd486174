#include "import/contained_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "import/text_encoding.hpp"

namespace wireview {

struct ContainedIOSystem::ModelFile {
  bool known = false;  // the model could be examined: the rest is valid
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t furthest = 0;  // of the raw file

  // The model's text as UTF-8, kept between the library's openings of it
  // (it opens the model several times); valid for the file's size and
  // modification time then.
  bool text_checked = false;
  off_t text_size = 0;
  timespec text_mtime{};
  std::shared_ptr<const std::string> text;  // null: serve the raw bytes
  bool undecodable = false;

  void Reached(std::uint64_t offset) { furthest = std::max(furthest, std::min(offset, size)); }
};

namespace {

using ModelFile = ContainedIOSystem::ModelFile;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string RealPath(const char* path) {
  char* real = ::realpath(path, nullptr);
  if (real == nullptr) return {};
  std::string result = real;
  std::free(real);
  return result;
}

void CloseDescriptor(int fd) {
  // Even when close fails the descriptor is gone (Linux): never retried.
  ::close(fd);
}

// Owns a descriptor until it is released.
struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() {
    if (fd >= 0) CloseDescriptor(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Release() { return std::exchange(fd, -1); }
  int fd;
};

// Reads up to `size` bytes at `offset`, across short reads and interruptions.
std::size_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Where the seek of `offset` from `origin` lands in a stream of `size` bytes
// that is at `position`; empty past either end. As with the library's own
// streams an offset from the end counts back from it ("offsets must be
// negative" is also accepted as a negative number in the unsigned type), and
// one from the current position may be negative the same way.
std::optional<std::uint64_t> SeekTarget(std::size_t offset, aiOrigin origin, std::uint64_t position,
                                        std::uint64_t size) {
  const auto signed_offset = static_cast<std::int64_t>(offset);
  switch (origin) {
    case aiOrigin_SET:
      if (offset > size) return std::nullopt;
      return offset;
    case aiOrigin_CUR:
      if (signed_offset < 0) {
        const std::uint64_t back = 0 - static_cast<std::uint64_t>(signed_offset);
        if (back > position) return std::nullopt;
        return position - back;
      }
      if (offset > size - position) return std::nullopt;
      return position + offset;
    case aiOrigin_END:
      if (signed_offset < 0) {
        const std::uint64_t back = 0 - static_cast<std::uint64_t>(signed_offset);
        if (back > size) return std::nullopt;
        return size - back;
      }
      if (offset > size) return std::nullopt;
      return size - offset;
    default: return std::nullopt;
  }
}

// The items of `size` bytes that fit in a read of `count` of them.
std::size_t Want(std::size_t size, std::size_t count, std::uint64_t left) {
  if (size == 0 || count == 0) return 0;
  const std::uint64_t most = std::min<std::uint64_t>(count, SIZE_MAX / size) * size;
  return static_cast<std::size_t>(std::min(most, left));
}

// A file as it was opened: its size is taken then, and reads never go past
// it.
class FileStream final : public Assimp::IOStream {
 public:
  FileStream(int fd, std::uint64_t size, std::shared_ptr<ModelFile> model)
      : fd_(fd), size_(size), model_(std::move(model)) {}
  ~FileStream() override { CloseDescriptor(fd_); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t Read(void* buffer, size_t size, size_t count) override {
    const std::size_t want = Want(size, count, size_ - position_);
    if (want == 0) return 0;
    const std::size_t got = ReadAt(fd_, static_cast<char*>(buffer), want, position_);
    position_ += got;
    if (model_ != nullptr) model_->Reached(position_);
    return got / size;
  }
  size_t Write(const void* /*buffer*/, size_t /*size*/, size_t /*count*/) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const std::optional<std::uint64_t> target = SeekTarget(offset, origin, position_, size_);
    if (!target) return aiReturn_FAILURE;
    position_ = *target;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return static_cast<size_t>(position_); }
  size_t FileSize() const override { return static_cast<size_t>(size_); }
  void Flush() override {}

 private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::shared_ptr<ModelFile> model_;  // null unless this is the model file
};

// A file's text served from memory (a UTF-16 file as UTF-8).
class TextStream final : public Assimp::IOStream {
 public:
  TextStream(std::shared_ptr<const std::string> text, std::shared_ptr<ModelFile> model)
      : text_(std::move(text)), model_(std::move(model)) {}

  size_t Read(void* buffer, size_t size, size_t count) override {
    const std::size_t want = Want(size, count, text_->size() - position_);
    if (want == 0) return 0;
    std::memcpy(buffer, text_->data() + position_, want);
    position_ += want;
    if (model_ != nullptr) {
      // In proportion to the file's own bytes.
      const auto raw = static_cast<long double>(position_) * static_cast<long double>(model_->size) /
                       static_cast<long double>(text_->size());
      model_->Reached(static_cast<std::uint64_t>(raw));
    }
    return want / size;
  }
  size_t Write(const void* /*buffer*/, size_t /*size*/, size_t /*count*/) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const std::optional<std::uint64_t> target = SeekTarget(offset, origin, position_, text_->size());
    if (!target) return aiReturn_FAILURE;
    position_ = static_cast<std::size_t>(*target);
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return position_; }
  size_t FileSize() const override { return text_->size(); }
  void Flush() override {}

 private:
  std::shared_ptr<const std::string> text_;
  std::size_t position_ = 0;
  std::shared_ptr<ModelFile> model_;
};

// The path the opened descriptor `fd` names now, as the kernel sees it; where
// /proc is missing, `path` resolved again if that is still the opened file.
std::optional<std::string> OpenedPath(int fd, const char* path, const struct stat& opened) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    if (target.size() >= (std::size_t{1} << 20)) return std::nullopt;
    target.resize(target.size() * 2);
  }
  std::string real = RealPath(path);
  struct stat now {};
  if (real.empty() || ::stat(real.c_str(), &now) != 0 || !SameFile(now, opened)) return std::nullopt;
  return real;
}

// Whether the mode opens for reading only.
bool ReadMode(const char* mode) {
  if (mode == nullptr) return true;  // the library's default, "rb"
  const std::string_view m = mode;
  return !m.empty() && m[0] == 'r' && m.find_first_of("+wa") == std::string_view::npos;
}

// The whole file, as far as it can be read.
std::string ReadWhole(int fd, std::uint64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  bytes.resize(ReadAt(fd, bytes.data(), bytes.size(), 0));
  return bytes;
}

bool HasUtf16Mark(int fd) {
  unsigned char mark[2] = {0, 0};
  if (ReadAt(fd, reinterpret_cast<char*>(mark), 2, 0) != 2) return false;
  return (mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF);
}

}  // namespace

ContainedIOSystem::ContainedIOSystem(const std::string& model_path) : model_(std::make_shared<ModelFile>()) {
  const std::size_t slash = model_path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : model_path.substr(0, slash);
  root_ = RealPath(folder.c_str());
  struct stat info {};
  if (::stat(model_path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    model_->known = true;
    model_->device = info.st_dev;
    model_->inode = info.st_ino;
    model_->size = static_cast<std::uint64_t>(info.st_size);
  }
}

ContainedIOSystem::~ContainedIOSystem() = default;

bool ContainedIOSystem::IsModel(const struct stat& info) const {
  return model_->known && info.st_dev == model_->device && info.st_ino == model_->inode;
}

bool ContainedIOSystem::Inside(const std::string& real_path) const {
  if (root_.empty() || real_path.empty() || real_path[0] != '/') return false;
  if (root_ == "/") return true;
  // Component by component: "/a/b" holds "/a/b" and "/a/b/c", not "/a/bc".
  return real_path.compare(0, root_.size(), root_) == 0 &&
         (real_path.size() == root_.size() || real_path[root_.size()] == '/');
}

void ContainedIOSystem::Refuse(const char* path, Refusal why) const {
  // One file, however the library spells it (it tries a reference in
  // several ways: "dir/x" and "dir//x").
  std::string file = RealPath(path);
  if (file.empty()) file = path;
  if (std::find(refused_files_.begin(), refused_files_.end(), file) != refused_files_.end()) return;
  if (refused_.size() >= kMaxRefused) return;
  std::string_view text = path;
  if (text.size() > kMaxRefusedPathBytes) {
    std::size_t cut = kMaxRefusedPathBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  refused_files_.push_back(std::move(file));
  refused_.push_back(RefusedFile{std::string(text), why});
}

int ContainedIOSystem::OpenAdmitted(const char* path, struct stat& info) const {
  if (path == nullptr || *path == '\0') return -1;
  // Examined before it is opened: a FIFO is never opened at all.
  struct stat before {};
  if (::stat(path, &before) != 0 || S_ISDIR(before.st_mode)) return -1;
  const bool model = IsModel(before);
  if (!model && !Inside(RealPath(path))) {
    Refuse(path, Refusal::Outside);
    return -1;
  }
  if (!S_ISREG(before.st_mode)) {
    Refuse(path, Refusal::NotRegularFile);
    return -1;
  }
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // What was opened is what was examined (not swapped since), and it lies
  // inside the folder as the kernel resolved the path for the open itself.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !SameFile(info, before)) {
    CloseDescriptor(fd);
    return -1;
  }
  if (!model) {
    const std::optional<std::string> opened = OpenedPath(fd, path, info);
    if (!opened || !Inside(*opened)) {
      CloseDescriptor(fd);
      Refuse(path, Refusal::Outside);
      return -1;
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    CloseDescriptor(fd);
    return -1;
  }
  return fd;
}

bool ContainedIOSystem::Exists(const char* path) const {
  struct stat info {};
  const int fd = OpenAdmitted(path, info);
  if (fd < 0) return false;
  CloseDescriptor(fd);
  return true;
}

Assimp::IOStream* ContainedIOSystem::Open(const char* path, const char* mode) {
  if (!ReadMode(mode)) return nullptr;
  struct stat info {};
  Descriptor file(OpenAdmitted(path, info));
  if (file.fd < 0) return nullptr;
  const bool model = IsModel(info);
  std::shared_ptr<ModelFile> progress = model ? model_ : nullptr;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const auto raw = [&] {
    auto* stream = new FileStream(file.fd, size, progress);
    file.Release();
    return stream;
  };
  if (!HasUtf16Mark(file.fd)) return raw();

  // UTF-16 text: transcoded whole, in memory. Its size is bounded only by
  // the memory there is: a file too large for that ends the import as out
  // of memory (std::bad_alloc), as its import would.
  std::shared_ptr<const std::string> text;
  if (model && model_->text_checked && model_->text_size == info.st_size &&
      model_->text_mtime.tv_sec == info.st_mtim.tv_sec &&
      model_->text_mtime.tv_nsec == info.st_mtim.tv_nsec) {
    text = model_->text;
  } else {
    if (std::optional<std::string> decoded = Utf16ToUtf8(ReadWhole(file.fd, size))) {
      text = std::make_shared<const std::string>(std::move(*decoded));
    }
    if (model) {
      model_->text_checked = true;
      model_->text_size = info.st_size;
      model_->text_mtime = info.st_mtim;
      model_->text = text;
      model_->undecodable = text == nullptr;
    }
  }
  if (text == nullptr) return raw();
  return new TextStream(std::move(text), progress);
}

void ContainedIOSystem::Close(Assimp::IOStream* stream) { delete stream; }

bool ContainedIOSystem::ComparePaths(const char* one, const char* second) const {
  if (one == nullptr || second == nullptr) return false;
  if (std::strcmp(one, second) == 0) return true;
  const std::string a = RealPath(one);
  return !a.empty() && a == RealPath(second);
}

bool ContainedIOSystem::CreateDirectory(const std::string& /*path*/) { return false; }
bool ContainedIOSystem::ChangeDirectory(const std::string& /*path*/) { return false; }
bool ContainedIOSystem::DeleteFile(const std::string& /*path*/) { return false; }

bool ContainedIOSystem::undecodable_utf16() const { return model_->undecodable; }
std::uint64_t ContainedIOSystem::model_size() const { return model_->size; }
std::uint64_t ContainedIOSystem::model_bytes_read() const { return model_->furthest; }

}  // namespace wireview
