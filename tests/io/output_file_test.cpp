// Outputs never destroy what they replace: regular files and new names are
// replaced whole or not at all, symlinks stay links, devices and FIFOs are
// written in place; and names of one file are told apart from names of two.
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
  const fs::path file = dir / "out.txt";
  WriteFile(file, "old contents");
  // The replacement has to take over the mode of the old file: 0640 is set here and looked for
  // after the commit as owner read and write plus group read.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

  OutputFile out;
  ASSERT_EQ(out.Open(file.string()), 0);
  EXPECT_EQ(out.kind(), OutputKind::Replace);
  ASSERT_EQ(out.Write("new "), 0);
  ASSERT_EQ(out.Write("contents"), 0);
  // Until the commit the name holds the old file; the new one is beside it.
  EXPECT_EQ(ReadFile(file), "old contents");
  // Two names: out.txt and the temporary file that holds the new contents until Commit.
  EXPECT_EQ(Names(dir).size(), 2U);
  ASSERT_EQ(out.Commit(), 0);

  EXPECT_EQ(ReadFile(file), "new contents");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, AnOutputNotCommittedLeavesTheNameAsItWas) {
  const fs::path file = dir / "kept.txt";
  WriteFile(file, "precious");
  {
    // The inner scope ends without Commit, so the destructor alone has to clean up; the second
    // half of the test does the same through Discard.
    OutputFile out;
    ASSERT_EQ(out.Open(file.string()), 0);
    ASSERT_EQ(out.Write("half a"), 0);
  }  // dropped, as when the run fails
  EXPECT_EQ(ReadFile(file), "precious");

  OutputFile discarded;
  ASSERT_EQ(discarded.Open((dir / "new.txt").string()), 0);
  ASSERT_EQ(discarded.Write("x"), 0);
  discarded.Discard();
  // After Discard there is no file to write to, so a late write reports EBADF instead of reaching
  // any name.
  EXPECT_EQ(discarded.Write("y"), EBADF);
  EXPECT_EQ(Names(dir), std::set<std::string>{"kept.txt"});
}

TEST_F(OutputFileTest, AFailedWriteLeavesTheOldFile) {
  // A file size limit makes writes fail part-way, as a full disk does.
  const fs::path file = dir / "big.txt";
  WriteFile(file, "precious");
  struct sigaction ignore = {};
  struct sigaction previous = {};
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG, which the test can see.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Only the soft limit is lowered, so an unprivileged process can raise it again afterwards.
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

  OutputFile out;
  int error = out.Open(file.string());
  const std::string block(1024, 'x');
  // Eight blocks of 1024 bytes make 8192, twice the limit of 4096, so a write has to fail before
  // the loop runs out; the loop stops at the first error and keeps it.
  for (int i = 0; i < 8 && error == 0; ++i) error = out.Write(block);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  // The limit and the signal action belong to the whole process, so both were restored before
  // these checks, which could otherwise fail to write their own output.
  EXPECT_EQ(error, EFBIG);
  out.Discard();
  EXPECT_EQ(ReadFile(file), "precious");
  EXPECT_EQ(Names(dir), std::set<std::string>{"big.txt"});
}

TEST_F(OutputFileTest, ASymlinkStaysALinkAndItsTargetIsReplaced) {
  fs::create_directories(dir / "elsewhere");
  struct Case {
    const char* link;
    std::string points_to;
    const char* target;  // relative to dir
    bool target_exists;
  };
  // The order matters: chained.png points to relative.png, which the first case makes. Following
  // both links ends at elsewhere/a.png, by then already holding "new relative.png".
  const Case cases[] = {
      {"relative.png", "elsewhere/a.png", "elsewhere/a.png", true},
      {"absolute.png", (dir / "elsewhere" / "b.png").string(), "elsewhere/b.png", true},
      {"dangling.png", "elsewhere/c.png", "elsewhere/c.png", false},
      {"chained.png", "relative.png", "elsewhere/a.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Skips a target that an earlier case has written, and leaves the dangling link's target
    // unmade so that the write has to create it.
    if (c.target_exists && !fs::exists(dir / c.target)) WriteFile(dir / c.target, "old");
    fs::create_symlink(c.points_to, dir / c.link);
    ASSERT_EQ(WriteOutputFile((dir / c.link).string(), std::string("new ") + c.link), 0);
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    EXPECT_EQ(fs::read_symlink(dir / c.link).string(), c.points_to);
    EXPECT_EQ(ReadFile(dir / c.target), std::string("new ") + c.link);
  }
  // c.png was made through the dangling link, in the folder of the target and not beside the link.
  // No temporary name may remain in either folder.
  EXPECT_EQ(Names(dir / "elsewhere"), (std::set<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(Names(dir).size(), 5U);  // the four links and the folder
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlaceForItsReader) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing normally waits for a reader, so the reader needs its own thread. It
  // finishes when the writer closes its end, which makes the join below return.
  std::thread reader([&] { received = ReadFile(fifo); });
  const int error = WriteOutputFile(fifo.string(), "through the pipe");
  reader.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Names(dir), std::set<std::string>{"pipe"});
}

TEST_F(OutputFileTest, ADeviceIsWrittenInPlace) {
  // Device nodes of our own (a null and a full device) need the right to
  // make them; the system's own are not put at risk.
  const fs::path null_device = dir / "null";
  const fs::path full_device = dir / "full";
  // On Linux, character devices 1,3 and 1,7 are the null and the full device. Making nodes takes a
  // privilege that an ordinary user lacks, so the test is skipped without it.
  if (::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here: " << ErrorText(errno);
  }
  OutputFile out;
  ASSERT_EQ(out.Open(null_device.string()), 0);
  EXPECT_EQ(out.kind(), OutputKind::Direct);
  EXPECT_EQ(out.Write("gone"), 0);
  EXPECT_EQ(out.Commit(), 0);
  // The full device refuses each write with ENOSPC, so the error has to come back through
  // WriteOutputFile.
  EXPECT_EQ(WriteOutputFile(full_device.string(), "no room"), ENOSPC);
  EXPECT_TRUE(fs::is_character_file(null_device));
  EXPECT_TRUE(fs::is_character_file(full_device));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"full", "null"}));
}

TEST_F(OutputFileTest, NamesThatCannotBeWrittenSayWhyAndLeaveNothing) {
  fs::create_directories(dir / "folder");
  // Each link names the other, so resolving either one never reaches a file and must end in ELOOP.
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  const std::pair<fs::path, int> cases[] = {
      {dir / "folder", EISDIR},
      {dir / "missing" / "x.png", ENOENT},
      {dir / "loop1", ELOOP},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path.string());
    // CheckOutput and Open have to agree on the error, so that a check made early foretells what
    // opening would say.
    EXPECT_EQ(CheckOutput(path.string()), expected);
    OutputFile out;
    EXPECT_EQ(out.Open(path.string()), expected);
    EXPECT_FALSE(out.is_open());
  }
  // A name that could be written passes the check, yet the check itself must not create it:
  // fresh.png is absent from the names below.
  EXPECT_EQ(CheckOutput((dir / "fresh.png").string()), 0);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"folder", "loop1", "loop2"}));
}

TEST_F(OutputFileTest, PermissionIsCheckedBeforeAnythingIsWritten) {
  fs::create_directories(dir / "locked");
  WriteFile(dir / "read-only.txt", "keep");
  ASSERT_EQ(::chmod((dir / "read-only.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
  // The read-only file's folder is open to all: only the file's own
  // permission stands in the way of replacing it.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  // Root may write anywhere: the checks run as an ordinary user, in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status and leaves by _exit, which runs no destructors or
  // test teardown, so the scratch folder and the test's output stay the parent's business.
  if (child == 0) {
    constexpr id_t kNobody = 65534;
    // The group is changed first: once the user id is given up, the process no longer has the
    // right to change its group. Status 99 cannot be mistaken for failed checks, whose bits add up
    // to 7 at most.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(99);
    int failures = 0;
    if (CheckOutput((dir / "locked" / "x.png").string()) != EACCES) failures |= 1;
    if (CheckOutput((dir / "read-only.txt").string()) != EACCES) failures |= 2;
    if (WriteOutputFile((dir / "read-only.txt").string(), "lost") != EACCES) failures |= 4;
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): locked folder 1, read-only file 2, its write 4";
  // Read back by the parent, since the child's status tells only which error it got, not whether
  // the file was left alone.
  EXPECT_EQ(ReadFile(dir / "read-only.txt"), "keep");
  EXPECT_EQ(Names(dir / "locked"), std::set<std::string>{});
  ::chmod((dir / "locked").c_str(), 0755);
}

TEST_F(OutputFileTest, OneFileByAnyOfItsNames) {
  WriteFile(dir / "file", "x");
  fs::create_hard_link(dir / "file", dir / "hard");
  fs::create_symlink("file", dir / "soft");
  fs::create_symlink("new", dir / "dangling");
  WriteFile(dir / "other", "y");

  const auto id = [](const fs::path& path) { return IdentifyPath(path.string()); };
  // Two empty optionals compare equal, so the comparisons below would prove nothing if the file
  // could not be identified. The same goes for the check on "new" further down.
  ASSERT_TRUE(id(dir / "file"));
  EXPECT_EQ(id(dir / "hard"), id(dir / "file"));
  EXPECT_EQ(id(dir / "soft"), id(dir / "file"));
  EXPECT_EQ(id(dir / "." / "file"), id(dir / "file"));
  EXPECT_NE(id(dir / "other"), id(dir / "file"));
  // Names not yet made: the same name in the same folder, however spelled.
  ASSERT_TRUE(id(dir / "new"));
  EXPECT_EQ(id(dir / "dangling"), id(dir / "new"));
  EXPECT_EQ(id(dir / "." / "new"), id(dir / "new"));
  EXPECT_NE(id(dir / "new2"), id(dir / "new"));
  // The folder itself is missing, so there is nothing to tell the name by and the result is empty.
  EXPECT_FALSE(id(dir / "missing" / "x"));

  const int fd = ::open((dir / "hard").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A descriptor opened through the hard link has the same identity as the path of the other name,
  // so an open input can be compared with an output given by name.
  EXPECT_EQ(IdentifyDescriptor(fd), id(dir / "file"));
  ::close(fd);
  EXPECT_TRUE(IdentifyPath("/dev/null")->character_device);
  EXPECT_FALSE(id(dir / "file")->character_device);
}

TEST_F(OutputFileTest, AnOutputIsRefusedOnlyOverAnotherNameOfTheSameFile) {
  WriteFile(dir / "file", "x");
  fs::create_symlink("file", dir / "soft");
  WriteFile(dir / "other", "y");
  using Devices = CharacterDevices;
  const auto id = [&](const char* name) { return IdentifyPath((dir / name).string()); };
  struct Case {
    const char* what;
    std::optional<FileIdentity> output;
    std::optional<FileIdentity> other;
    bool counted;   // with Devices::Count
    bool exempted;  // with Devices::Exempt
  };
  // The two modes differ only for the character device, which is the same file under Count but not
  // under Exempt. Where either identity is empty the answer is false in both modes, so a name that
  // cannot be told is not taken for a clash.
  const Case cases[] = {
      {"one file by two names", id("soft"), id("file"), true, true},
      {"two files", id("other"), id("file"), false, false},
      {"one new name", id("new"), IdentifyPath((dir / "." / "new").string()), true, true},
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

}  // namespace
}  // namespace wireview
