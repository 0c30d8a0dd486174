#pragma once

#include <sys/stat.h>

#include <assimp/IOSystem.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wireview {

// Why ContainedIOSystem would not hand a file to the import library.
enum class Refusal {
  Outside,         // it lies outside the model's folder (a path, a ".." or a symlink leads out)
  NotRegularFile,  // it is in the folder, but a FIFO, socket or device (it could block the import)
};

struct RefusedFile {
  // As the library asked for it, cut to kMaxRefusedPathBytes (never inside
  // a UTF-8 sequence); it may hold any bytes, line breaks too.
  std::string path;
  Refusal why;
};

// The import library's file system for one model: it hands out only regular
// files at or below the model's own folder (the real path of the folder the
// model's path names), so that a model cannot make the library read any
// other file on the machine: no absolute path outside the folder, no ".."
// that climbs out of it, no symlink that leads out (links that stay inside
// are fine), no device, FIFO or socket (refused before it is opened, so
// nothing blocks). The model file itself is always admitted, even through a
// symlink that leads elsewhere: it is known by its device and inode. A
// relative path is taken from the current directory, as the library passes
// it (the library puts the model's folder in front of the model's
// references itself).
//
// A file that begins with a UTF-16 byte-order mark and decodes cleanly (see
// Utf16ToUtf8) is served as its UTF-8 text, without the mark, so that the
// library's text readers read it; one that does not decode is served as it
// is. The model's own text is kept, while the system lives, for the
// library's several openings of it.
//
// Only reading is offered: no write modes, no directories made, no files
// deleted, no change of the current directory.
//
// Use: `auto* io = new ContainedIOSystem(path); importer.SetIOHandler(io);`
// The importer owns and deletes it: `io` stays valid, for refused() and the
// rest, for as long as the importer lives (or until SetIOHandler is called
// again). All on one thread.
class ContainedIOSystem final : public Assimp::IOSystem {
 public:
  // refused() keeps at most this many files, each path at most this long.
  static constexpr std::size_t kMaxRefused = 32;
  static constexpr std::size_t kMaxRefusedPathBytes = 1000;

  explicit ContainedIOSystem(const std::string& model_path);
  ~ContainedIOSystem() override;
  ContainedIOSystem(const ContainedIOSystem&) = delete;
  ContainedIOSystem& operator=(const ContainedIOSystem&) = delete;

  using Assimp::IOSystem::ComparePaths;
  using Assimp::IOSystem::Exists;
  using Assimp::IOSystem::Open;

  // False for a missing file, a directory, and anything refused.
  bool Exists(const char* path) const override;
  char getOsSeparator() const override { return '/'; }
  // Null for a missing or refused file and for any mode but reading ("r",
  // "rb", "rt").
  Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;
  void Close(Assimp::IOStream* stream) override;
  // Whether the two paths name the same file (both resolved); otherwise
  // whether they are the same string.
  bool ComparePaths(const char* one, const char* second) const override;
  bool CreateDirectory(const std::string& path) override;
  bool ChangeDirectory(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;

  // The folder references must stay in: the real path of the model's folder
  // (empty if it could not be resolved; then only the model is admitted).
  const std::string& root() const { return root_; }

  // Every file refused so far, in the order first asked for, each once
  // (known by its real path: the library tries a reference under several
  // spellings, and the first is kept).
  const std::vector<RefusedFile>& refused() const { return refused_; }

  // The model file began with a UTF-16 byte-order mark but does not decode
  // as UTF-16 text: it was served as it is.
  bool undecodable_utf16() const;

  // The model file's size in bytes (0 if it could not be examined), and how
  // far into it the library has read: the furthest offset any one reading
  // of it reached (the library opens it several times, to look at its start
  // before it reads it through), never more than model_size(). A file
  // served as UTF-8 counts in proportion.
  std::uint64_t model_size() const;
  std::uint64_t model_bytes_read() const;

  // What the system and the model file's streams share (inside only).
  struct ModelFile;

 private:
  // A descriptor of `path` if it is admitted (a regular file at or below the
  // root, or the model), with its status; -1 otherwise, a refusal recorded.
  int OpenAdmitted(const char* path, struct stat& info) const;
  bool IsModel(const struct stat& info) const;
  bool Inside(const std::string& real_path) const;
  void Refuse(const char* path, Refusal why) const;

  std::string root_;
  std::shared_ptr<ModelFile> model_;
  mutable std::vector<RefusedFile> refused_;
  mutable std::vector<std::string> refused_files_;  // their real paths, to keep each once
};

}  // namespace wireview
