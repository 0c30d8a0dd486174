#pragma once

// What tests that work with files and with the binary share: reading and
// writing whole files, a scratch folder of the test's own, one run of a
// program through the shell with its output captured, the names of a folder
// beside the run's own files, and the last frame of a trace.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace test_support {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fixture with a fresh folder for each test, named for the test and the
// process, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  explicit ScratchTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    dir_ = fs::temp_directory_path() / (prefix_ + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;

 private:
  std::string prefix_;
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The exit status of a std::system call: a signal counts as 128 + its number.
inline int ExitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Runs `program` with `args` through the shell (after `env`, e.g.
// "env -u DISPLAY"), `input` on standard input; the files go in `dir`.
inline Result Run(const fs::path& dir, const std::string& program, const std::string& args,
                  const std::string& input = "", const std::string& env = "") {
  WriteFile(dir / "stdin", input);
  const std::string command = env + " '" + program + "' " + args + " < '" + (dir / "stdin").string() +
                              "' > '" + (dir / "stdout").string() + "' 2> '" + (dir / "stderr").string() +
                              "'";
  Result run;
  run.status = ExitStatus(std::system(command.c_str()));
  run.out = ReadFile(dir / "stdout");
  run.err = ReadFile(dir / "stderr");
  return run;
}

// Runs a bash command line with $W set to `program` and $D to `dir`; its
// standard output and error are captured (the script is dir/command.sh).
inline Result Shell(const fs::path& dir, const std::string& program, const std::string& line) {
  WriteFile(dir / "command.sh", "W='" + program + "'\nD='" + dir.string() + "'\n" + line + "\n");
  return Run(dir, "bash", "'" + (dir / "command.sh").string() + "'");
}

// The names in `folder` other than the files Run and Shell keep there
// (stdin, stdout, stderr, command.sh).
inline std::set<std::string> NamesBesideTheRun(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "stdin" && name != "stdout" && name != "stderr" && name != "command.sh") names.insert(name);
  }
  return names;
}

// The trace of the last frame: from its last "clear" on.
inline std::string LastFrame(const std::string& trace) {
  const std::size_t at = trace.rfind("\nclear\n");
  return at == std::string::npos ? trace : trace.substr(at + 1);
}

}  // namespace test_support
