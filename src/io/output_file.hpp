#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wireview {

// Every file the program writes goes through OutputFile, so that no output
// ever destroys what it replaces:
//   - a regular file, or a name that does not exist yet, is written to a new
//     temporary file in the same folder, which is synced and then renamed over
//     the name: the name holds either the old contents or the whole new ones;
//   - a symlink is followed, and its target is replaced that way in the
//     target's folder (the link stays a link);
//   - a device or a FIFO is written directly (its reader gets the bytes);
//   - standard output (or another open descriptor) is written as it is, and
//     so is a name of standard output (/dev/stdout, /dev/fd/1,
//     /proc/self/fd/1): it is the same descriptor, written from where it
//     stands (a ">> log" appends), never the file behind it replaced by name.
// A temporary file being written is removed by a signal that ends the
// program while a SignalCleanup lives (io/temporary_files.hpp). The outputs
// of one run are put under their names together (PublishTogether), so that
// a signal leaves every one of them new or every one as it was.
// Errors are errno values (0 is success); ErrorText gives their wording.

// Ignores SIGPIPE and SIGXFSZ, process-wide, so that a write to a pipe
// whose reader has gone fails with EPIPE and one past a file size limit
// (ulimit -f) with EFBIG, each an error the writer reports, instead of
// ending the program. Every mode does it before it writes anything. A child
// started with exec keeps ignored signals ignored, so one that must not
// (the import child) sets them back to their defaults itself.
void IgnoreOutputSignals();

// How an output is written.
enum class OutputKind { Replace, Direct, Descriptor };

// Which file a name stands for, with symlinks followed: an existing file by its
// device and inode; a name that does not exist yet by its folder's device and
// inode and the name itself. Two names are the same file when their
// identities are equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string new_name;  // empty for an existing file
  bool character_device = false;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && new_name == other.new_name;
  }
};

// The identity of what `path` names, or nothing when it cannot be told (a
// missing folder, no permission to look); such a name is never the same file
// as another, and opening it reports why.
std::optional<FileIdentity> IdentifyPath(const std::string& path);
// The identity of an open descriptor (standard input or output).
std::optional<FileIdentity> IdentifyDescriptor(int fd);

// Whether a character device (a terminal, /dev/null) counts when an output is
// checked against another name of the run. It keeps nothing an output could
// destroy, and one terminal is both the input and the output of an
// interactive run, so a run that only reads and writes streams exempts it.
enum class CharacterDevices { Count, Exempt };

// The rule that keeps an output from destroying another name of the run (its
// script, its scene, another output) before anything is written: both
// identities are known and they are one file. A name whose identity could not
// be told is never one, since opening it reports why.
bool IsSameFile(const std::optional<FileIdentity>& output, const std::optional<FileIdentity>& other,
                CharacterDevices devices);

// Whether `path` is a name of this process's standard output: /dev/stdout,
// /dev/fd/1, /proc/self/fd/1 or /proc/PID/fd/1, directly or through
// symlinks, whatever standard output is (a file, a pipe, a terminal) and even
// when it is closed.
bool NamesStandardOutput(const std::string& path);

// Which outputs a check admits: any, or only those replaced whole (a
// regular file or a new name, symlinks followed) and standard output.
// Writing a FIFO waits for its reader, and a device is no file to keep, so
// an output that must be a file of its own (a thumbnail) refuses them,
// before any work, with kNotAFile.
enum class OutputsAdmitted { Any, FilesAndStandardOutput };

// The error of an output refused as a FIFO or a device: not an errno value,
// but ErrorText words it.
inline constexpr int kNotAFile = -1;

// Whether `path` could be written as an output: the name is resolved, an
// existing file must be writable, and for a regular file or a new name a
// temporary file is created in its folder and removed again. Writes nothing.
int CheckOutput(const std::string& path, OutputsAdmitted admitted = OutputsAdmitted::Any);

// The wording of an errno value, as the C library gives it (and of
// kNotAFile).
std::string ErrorText(int error);

// One output being written. Nothing is visible under the name until Commit.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts writing `path` (a device or FIFO is opened, which for a FIFO waits
  // for its reader; a name of standard output writes to descriptor 1, which
  // must be open for writing, else EBADF). Returns 0 or the errno value.
  int Open(const std::string& path);
  // Writes to a descriptor the caller keeps open (standard output, a pipe);
  // Commit and Discard leave it open.
  void OpenDescriptor(int fd);
  void OpenStandardOutput() { OpenDescriptor(1); }

  // Writes all of `size` bytes, or returns the errno value of the failure.
  int Write(const void* data, std::size_t size);
  int Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

  // Finishes the output: Finish, then Publish. Returns 0 or the errno
  // value; on failure the name keeps what it held.
  int Commit();
  // The first half of Commit: nothing more is written. A replacing output's
  // temporary file is synced and closed, but not yet renamed (a signal that
  // ends the program still removes it); a device or FIFO is closed. Returns
  // 0 or the errno value; on failure the output is dropped, and the name
  // keeps what it held.
  int Finish();
  // The second half: a finished replacing output is renamed over its name
  // (and the folder synced). Returns 0 or the errno value (EBADF when not
  // finished).
  int Publish();
  // Drops the output, finished or not: a replacing output's temporary file
  // is removed, and the name keeps what it held. Nothing more is written.
  void Discard();

  bool is_open() const { return fd_ >= 0; }
  bool finished() const { return finished_; }
  OutputKind kind() const { return kind_; }

 private:
  friend int PublishTogether(std::span<OutputFile* const> outputs, std::size_t* failed);

  int fd_ = -1;
  bool finished_ = false;  // Finish done, Publish not yet
  OutputKind kind_ = OutputKind::Direct;
  std::string target_;     // the name that is replaced (symlinks followed)
  std::string temporary_;  // Replace: the temporary file in the same folder
};

// Writes `bytes` as the whole of the output `path`, by the rules above.
// Returns 0 or the errno value.
int WriteOutputFile(const std::string& path, std::string_view bytes);

// Publishes the finished outputs of one run together: the renames are one
// step that no ending signal splits (RenameTemporaries), so that after any
// signal either every name holds its new contents or every one what it held
// before. Only outputs that replace their names can be held back that way:
// a device, a FIFO or standard output has had its bytes as they were
// written. Returns 0 or the errno value, with `failed` (when given) the
// index of the output that failed; all outputs are checked to be finished
// (EBADF) before any is renamed, and when a rename fails those after it are
// dropped, the ones before it staying published. Every output is left
// neither open nor finished.
int PublishTogether(std::span<OutputFile* const> outputs, std::size_t* failed = nullptr);

}  // namespace wireview
