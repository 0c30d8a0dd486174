/*
 * Turns what is known about an ended import child into its scene or one line of error. The
 * evidence is asked in a fixed order: the parent's own stop, the last message read, the signal,
 * the sanitizer's words, and last the exit status. The first that gives an answer returns, so
 * moving a check changes which reason the user sees.
 */
#include "import/child_end.hpp"

#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <utility>

#include "import/child_process.hpp"

namespace wireview {
namespace {

// Cuts to tenths and does not round: 1999 ms gives "1.9 s", 10000 ms gives "10 s".
std::string Seconds(std::chrono::milliseconds ms) {
  const auto whole = ms.count() / 1000;
  const auto tenths = ms.count() % 1000 / 100;
  return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : std::string()) + " s";
}

std::string SignalName(int signal) {
  const char* description = ::sigdescr_np(signal);
  return description != nullptr ? description : "signal " + std::to_string(signal);
}

SceneReadResult Failed(std::string error, ChildMessages& messages) {
  SceneReadResult result;
  result.error = std::move(error);
  // Moved out, so the caller's messages no longer hold the notes; the warnings stay there for the
  // caller to take.
  result.notes = std::move(messages.read.notes);
  return result;
}

}  // namespace

SceneReadResult ExplainChildEnd(ChildEnd end, const ChildLimits& limits) {
  ChildMessages& messages = end.messages;
  switch (end.stop) {
    case ChildStop::Cancelled: return Failed("cancelled", messages);
    case ChildStop::MemoryLimit: return Failed(MemoryLimitMessage(limits.address_space), messages);
    case ChildStop::Deadline:
      return Failed("the import took longer than its limit of " + Seconds(limits.wall), messages);
    case ChildStop::ReadError:
      return Failed(std::string("cannot read from the import: ") + std::strerror(end.read_error), messages);
    case ChildStop::None: break;
  }
  switch (messages.end) {
    case ChildMessages::End::Scene: return std::move(messages.read);
    case ChildMessages::End::Error: {
      SceneReadResult result = Failed(messages.read.error, messages);
      result.warnings = std::move(messages.read.warnings);
      return result;
    }
    case ChildMessages::End::Malformed:
      return Failed("the import wrote malformed output (" + messages.read.error + ")", messages);
    case ChildMessages::End::Cancelled: return Failed("cancelled", messages);
    case ChildMessages::End::Cut: break;
  }
  // Its output ended without a last message.
  if (!end.killed && WIFSIGNALED(end.status)) {
    const int signal = WTERMSIG(end.status);
    // SIGXCPU comes at the soft limit. SIGKILL can have other senders, so it counts only once the
    // time used has reached the limit: with 180 s, a SIGKILL after 12 s is reported as a crash. A
    // limit of 0 must be excluded, as any time used would reach it.
    if (signal == SIGXCPU ||
        (signal == SIGKILL && limits.cpu_seconds > 0 && end.cpu_seconds_used >= limits.cpu_seconds)) {
      return Failed("the import used more processor time than its limit of " +
                        std::to_string(limits.cpu_seconds) + " s",
                    messages);
    }
    return Failed("the import crashed (" + SignalName(signal) + ")", messages);
  }
  // A sanitizer that stopped it at its memory cap says so on standard error,
  // which is otherwise never taken for the reason.
  if (end.resident_capped && end.errors.find("hard rss limit exhausted") != std::string::npos) {
    return Failed(MemoryLimitMessage(limits.address_space), messages);
  }
  // -1 means there is no exit status to go by, and it passes both tests below.
  const int exit_status = !end.killed && WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
  // Tested before the general case, which would also match 127.
  if (exit_status == kCannotStartChild) return Failed("cannot start the import program", messages);
  if (exit_status > 0)
    return Failed("the import failed with exit status " + std::to_string(exit_status), messages);
  // Reached, for example, by a child that exits with 0 but sent no last message.
  return Failed("the import ended without a scene", messages);
}

}  // namespace wireview
