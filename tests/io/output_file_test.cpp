// Outputs never destroy what they replace: regular files and new names are
// replaced whole or not at all, symlinks stay links, devices and FIFOs are
// written in place; the outputs of a run are published together; and names
// of one file are told apart from names of two.
#include "io/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/scratch.hpp"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wireview {
namespace {

namespace fs = std::filesystem;

using test_support::ReadFile;
using test_support::WriteFile;

class OutputFileTest : public test_support::ScratchTest {
 protected:
  OutputFileTest() : ScratchTest("wireview-io-") {}

  // The names in a folder, to see that no temporary file is left behind.
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(OutputFileTest, ARegularFileIsReplacedWholeOnlyAtCommit) {
  const fs::path file = dir_ / "out.txt";
  WriteFile(file, "old contents");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

  OutputFile out;
  ASSERT_EQ(out.Open(file.string()), 0);
  EXPECT_EQ(out.kind(), OutputKind::Replace);
  ASSERT_EQ(out.Write("new "), 0);
  ASSERT_EQ(out.Write("contents"), 0);
  // Until the commit the name holds the old file; the new one is beside it.
  EXPECT_EQ(ReadFile(file), "old contents");
  EXPECT_EQ(Names(dir_).size(), 2U);
  ASSERT_EQ(out.Commit(), 0);

  EXPECT_EQ(ReadFile(file), "new contents");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, AnOutputNotCommittedLeavesTheNameAsItWas) {
  const fs::path file = dir_ / "kept.txt";
  WriteFile(file, "precious");
  {
    OutputFile out;
    ASSERT_EQ(out.Open(file.string()), 0);
    ASSERT_EQ(out.Write("half a"), 0);
  }  // dropped, as when the run fails
  EXPECT_EQ(ReadFile(file), "precious");

  OutputFile discarded;
  ASSERT_EQ(discarded.Open((dir_ / "new.txt").string()), 0);
  ASSERT_EQ(discarded.Write("x"), 0);
  discarded.Discard();
  EXPECT_EQ(discarded.Write("y"), EBADF);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"kept.txt"});
}

TEST_F(OutputFileTest, AFailedWriteLeavesTheOldFile) {
  // A file size limit makes writes fail part-way, as a full disk does.
  const fs::path file = dir_ / "big.txt";
  WriteFile(file, "precious");
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

  OutputFile out;
  int error = out.Open(file.string());
  const std::string block(1024, 'x');
  for (int i = 0; i < 8 && error == 0; ++i) error = out.Write(block);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(error, EFBIG);
  out.Discard();
  EXPECT_EQ(ReadFile(file), "precious");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"big.txt"});
}

// With the output signals ignored, a file size limit and a pipe whose reader
// has gone are failed writes, not the end of the program. In a child, whose
// dispositions start at their defaults whatever the test run was given.
TEST_F(OutputFileTest, WithTheOutputSignalsIgnoredALimitAndAGonePipeAreFailedWrites) {
  WriteFile(dir_ / "big.txt", "precious");
  const pid_t child = ::fork();
  if (child == 0) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (const int signal : {SIGPIPE, SIGXFSZ}) ::sigaction(signal, &default_action, nullptr);
    IgnoreOutputSignals();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (WriteOutputFile((dir_ / "big.txt").string(), std::string(4096, 'x')) != EFBIG) ::_exit(2);
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(3);
    ::close(ends[0]);
    OutputFile pipe_out;
    pipe_out.OpenDescriptor(ends[1]);
    ::_exit(pipe_out.Write("x") == EPIPE ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir_ / "big.txt"), "precious");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"big.txt"});
}

// A finished output is whole in its temporary file, not yet under its name;
// published, it replaces the name; dropped, it leaves the name as it was.
TEST_F(OutputFileTest, AFinishedOutputWaitsBesideItsNameUntilPublished) {
  WriteFile(dir_ / "a.txt", "old a");
  WriteFile(dir_ / "b.txt", "old b");
  OutputFile a;
  OutputFile b;
  ASSERT_EQ(a.Open((dir_ / "a.txt").string()), 0);
  ASSERT_EQ(b.Open((dir_ / "b.txt").string()), 0);
  ASSERT_EQ(a.Write("new a"), 0);
  ASSERT_EQ(b.Write("new b"), 0);
  EXPECT_EQ(a.Publish(), EBADF) << "published before it was finished";
  ASSERT_EQ(a.Finish(), 0);
  ASSERT_EQ(b.Finish(), 0);
  EXPECT_TRUE(a.finished());
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(a.Write("more"), EBADF);
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), "old a");
  EXPECT_EQ(Names(dir_).size(), 4U);

  ASSERT_EQ(a.Publish(), 0);
  EXPECT_FALSE(a.finished());
  EXPECT_EQ(a.Publish(), EBADF) << "published twice";
  b.Discard();
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(dir_ / "b.txt"), "old b");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(OutputFileTest, OutputsPublishedTogetherAreAllReplacedOrNoneIsTouched) {
  struct Case {
    std::string what;
    int unfinished;  // the output left unfinished, or -1
    int blocked;     // the output whose name becomes a folder before the publication, or -1
    int error;
    std::size_t failed;
    std::vector<std::string> expected;  // what a.txt, b.txt and c.txt hold after
  };
  const Case cases[] = {
      {"all finished", -1, -1, 0, 0, {"new a", "new b", "new c"}},
      {"one unfinished", 1, -1, EBADF, 1, {"old a", "old b", "old c"}},
      // A rename cannot be taken back: the ones before the failing one stay.
      {"a rename that fails", -1, 1, EISDIR, 1, {"new a", "", "old c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    std::vector<OutputFile> outputs(3);
    std::vector<OutputFile*> group;
    for (int i = 0; i < 3; ++i) {
      const std::string letter = names[static_cast<std::size_t>(i)].substr(0, 1);
      WriteFile(dir_ / names[static_cast<std::size_t>(i)], "old " + letter);
      OutputFile& out = outputs[static_cast<std::size_t>(i)];
      ASSERT_EQ(out.Open((dir_ / names[static_cast<std::size_t>(i)]).string()), 0);
      ASSERT_EQ(out.Write("new " + letter), 0);
      if (i != c.unfinished) {
        ASSERT_EQ(out.Finish(), 0);
      }
      group.push_back(&out);
    }
    if (c.blocked >= 0) {
      const fs::path name = dir_ / names[static_cast<std::size_t>(c.blocked)];
      fs::remove(name);
      fs::create_directories(name / "inside");
    }
    std::size_t failed = 99;
    EXPECT_EQ(PublishTogether(group, &failed), c.error);
    if (c.error != 0) {
      EXPECT_EQ(failed, c.failed);
    }
    for (std::size_t i = 0; i < 3; ++i) {
      if (c.expected[i].empty()) continue;  // the folder
      EXPECT_EQ(ReadFile(dir_ / names[i]), c.expected[i]) << names[i];
    }
    for (const OutputFile& out : outputs) EXPECT_FALSE(out.finished() || out.is_open());
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.txt", "b.txt", "c.txt"})) << "a temporary file is left";
  }
}

// A device, a FIFO or standard output has its bytes as they are written:
// publishing them together changes nothing, and a replaced file beside them
// is published as ever.
TEST_F(OutputFileTest, OutputsWrittenInPlacePublishWithTheRest) {
  WriteFile(dir_ / "file.txt", "old");
  OutputFile file;
  OutputFile device;
  OutputFile standard;
  ASSERT_EQ(file.Open((dir_ / "file.txt").string()), 0);
  ASSERT_EQ(device.Open("/dev/null"), 0);
  EXPECT_EQ(device.kind(), OutputKind::Direct);
  standard.OpenDescriptor(STDERR_FILENO);
  ASSERT_EQ(file.Write("new"), 0);
  ASSERT_EQ(device.Write("gone"), 0);
  for (OutputFile* out : {&file, &device, &standard}) ASSERT_EQ(out->Finish(), 0);
  ASSERT_EQ(file.Write("late"), EBADF);
  EXPECT_EQ(ReadFile(dir_ / "file.txt"), "old");
  std::vector<OutputFile*> group = {&device, &file, &standard};
  EXPECT_EQ(PublishTogether(group), 0);
  EXPECT_EQ(ReadFile(dir_ / "file.txt"), "new");
  EXPECT_EQ(::fcntl(STDERR_FILENO, F_GETFD), 0) << "standard error was closed";
  EXPECT_EQ(Names(dir_), std::set<std::string>{"file.txt"});
}

TEST_F(OutputFileTest, ASymlinkStaysALinkAndItsTargetIsReplaced) {
  fs::create_directories(dir_ / "elsewhere");
  struct Case {
    const char* link;
    std::string points_to;
    const char* target;  // relative to dir
    bool target_exists;
  };
  const Case cases[] = {
      {"relative.png", "elsewhere/a.png", "elsewhere/a.png", true},
      {"absolute.png", (dir_ / "elsewhere" / "b.png").string(), "elsewhere/b.png", true},
      {"dangling.png", "elsewhere/c.png", "elsewhere/c.png", false},
      {"chained.png", "relative.png", "elsewhere/a.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    if (c.target_exists && !fs::exists(dir_ / c.target)) WriteFile(dir_ / c.target, "old");
    fs::create_symlink(c.points_to, dir_ / c.link);
    ASSERT_EQ(WriteOutputFile((dir_ / c.link).string(), std::string("new ") + c.link), 0);
    EXPECT_TRUE(fs::is_symlink(dir_ / c.link));
    EXPECT_EQ(fs::read_symlink(dir_ / c.link).string(), c.points_to);
    EXPECT_EQ(ReadFile(dir_ / c.target), std::string("new ") + c.link);
  }
  EXPECT_EQ(Names(dir_ / "elsewhere"), (std::set<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(Names(dir_).size(), 5U);  // the four links and the folder
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlaceForItsReader) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadFile(fifo); });
  const int error = WriteOutputFile(fifo.string(), "through the pipe");
  reader.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Names(dir_), std::set<std::string>{"pipe"});
}

TEST_F(OutputFileTest, ADeviceIsWrittenInPlace) {
  // Device nodes of our own (a null and a full device) need the right to
  // make them; the system's own are not put at risk.
  const fs::path null_device = dir_ / "null";
  const fs::path full_device = dir_ / "full";
  if (::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here: " << ErrorText(errno);
  }
  OutputFile out;
  ASSERT_EQ(out.Open(null_device.string()), 0);
  EXPECT_EQ(out.kind(), OutputKind::Direct);
  EXPECT_EQ(out.Write("gone"), 0);
  EXPECT_EQ(out.Commit(), 0);
  EXPECT_EQ(WriteOutputFile(full_device.string(), "no room"), ENOSPC);
  EXPECT_TRUE(fs::is_character_file(null_device));
  EXPECT_TRUE(fs::is_character_file(full_device));
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"full", "null"}));
}

TEST_F(OutputFileTest, NamesThatCannotBeWrittenSayWhyAndLeaveNothing) {
  fs::create_directories(dir_ / "folder");
  fs::create_symlink("loop2", dir_ / "loop1");
  fs::create_symlink("loop1", dir_ / "loop2");
  const std::pair<fs::path, int> cases[] = {
      {dir_ / "folder", EISDIR},
      {dir_ / "missing" / "x.png", ENOENT},
      {dir_ / "loop1", ELOOP},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(CheckOutput(path.string()), expected);
    OutputFile out;
    EXPECT_EQ(out.Open(path.string()), expected);
    EXPECT_FALSE(out.is_open());
  }
  EXPECT_EQ(CheckOutput((dir_ / "fresh.png").string()), 0);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"folder", "loop1", "loop2"}));
}

TEST_F(OutputFileTest, PermissionIsCheckedBeforeAnythingIsWritten) {
  fs::create_directories(dir_ / "locked");
  WriteFile(dir_ / "read-only.txt", "keep");
  ASSERT_EQ(::chmod((dir_ / "read-only.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0555), 0);
  // The read-only file's folder is open to all: only the file's own
  // permission stands in the way of replacing it.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  // Root may write anywhere: the checks run as an ordinary user, in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr id_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(99);
    int failures = 0;
    if (CheckOutput((dir_ / "locked" / "x.png").string()) != EACCES) failures |= 1;
    if (CheckOutput((dir_ / "read-only.txt").string()) != EACCES) failures |= 2;
    if (WriteOutputFile((dir_ / "read-only.txt").string(), "lost") != EACCES) failures |= 4;
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): locked folder 1, read-only file 2, its write 4";
  EXPECT_EQ(ReadFile(dir_ / "read-only.txt"), "keep");
  EXPECT_EQ(Names(dir_ / "locked"), std::set<std::string>{});
  ::chmod((dir_ / "locked").c_str(), 0755);
}

TEST_F(OutputFileTest, OneFileByAnyOfItsNames) {
  WriteFile(dir_ / "file", "x");
  fs::create_hard_link(dir_ / "file", dir_ / "hard");
  fs::create_symlink("file", dir_ / "soft");
  fs::create_symlink("new", dir_ / "dangling");
  WriteFile(dir_ / "other", "y");

  const auto id = [](const fs::path& path) { return IdentifyPath(path.string()); };
  ASSERT_TRUE(id(dir_ / "file"));
  EXPECT_EQ(id(dir_ / "hard"), id(dir_ / "file"));
  EXPECT_EQ(id(dir_ / "soft"), id(dir_ / "file"));
  EXPECT_EQ(id(dir_ / "." / "file"), id(dir_ / "file"));
  EXPECT_NE(id(dir_ / "other"), id(dir_ / "file"));
  // Names not yet made: the same name in the same folder, however spelled.
  ASSERT_TRUE(id(dir_ / "new"));
  EXPECT_EQ(id(dir_ / "dangling"), id(dir_ / "new"));
  EXPECT_EQ(id(dir_ / "." / "new"), id(dir_ / "new"));
  EXPECT_NE(id(dir_ / "new2"), id(dir_ / "new"));
  EXPECT_FALSE(id(dir_ / "missing" / "x"));

  const int fd = ::open((dir_ / "hard").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(IdentifyDescriptor(fd), id(dir_ / "file"));
  ::close(fd);
  EXPECT_TRUE(IdentifyPath("/dev/null")->character_device);
  EXPECT_FALSE(id(dir_ / "file")->character_device);
}

TEST_F(OutputFileTest, AnOutputIsRefusedOnlyOverAnotherNameOfTheSameFile) {
  WriteFile(dir_ / "file", "x");
  fs::create_symlink("file", dir_ / "soft");
  WriteFile(dir_ / "other", "y");
  using Devices = CharacterDevices;
  const auto id = [&](const char* name) { return IdentifyPath((dir_ / name).string()); };
  struct Case {
    const char* what;
    std::optional<FileIdentity> output;
    std::optional<FileIdentity> other;
    bool counted;   // with Devices::Count
    bool exempted;  // with Devices::Exempt
  };
  const Case cases[] = {
      {"one file by two names", id("soft"), id("file"), true, true},
      {"two files", id("other"), id("file"), false, false},
      {"one new name", id("new"), IdentifyPath((dir_ / "." / "new").string()), true, true},
      {"an output that cannot be told", id("missing/x"), id("file"), false, false},
      {"another name that cannot be told", id("file"), id("missing/x"), false, false},
      {"a character device", IdentifyPath("/dev/null"), IdentifyPath("/dev/null"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsSameFile(c.output, c.other, Devices::Count), c.counted);
    EXPECT_EQ(IsSameFile(c.output, c.other, Devices::Exempt), c.exempted);
  }
}

// An output that must be a file of its own refuses a FIFO and a device
// before anything is opened (a FIFO's open would wait for its reader), and
// admits what is replaced whole and standard output.
TEST_F(OutputFileTest, AFileOutputRefusesFifosAndDevices) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  WriteFile(dir_ / "file.png", "old");
  fs::create_symlink("fifo", dir_ / "to-fifo");
  const struct {
    std::string path;
    int any;
    int files;
  } cases[] = {
      {(dir_ / "file.png").string(), 0, 0},
      {(dir_ / "new.png").string(), 0, 0},
      {(dir_ / "fifo").string(), 0, kNotAFile},
      {(dir_ / "to-fifo").string(), 0, kNotAFile},
      {"/dev/null", 0, kNotAFile},
      {"/dev/stdout", 0, 0},
      {(dir_ / "missing" / "x.png").string(), ENOENT, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckOutput(c.path), c.any);
    EXPECT_EQ(CheckOutput(c.path, OutputsAdmitted::FilesAndStandardOutput), c.files);
  }
  EXPECT_EQ(ErrorText(kNotAFile), "not a regular file");
  EXPECT_EQ(ReadFile(dir_ / "file.png"), "old");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"fifo", "file.png", "to-fifo"}));
}

}  // namespace
}  // namespace wireview
