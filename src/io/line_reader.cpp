/*
 * Reads lines byte by byte from a stream buffer, its own over a descriptor or the caller's.
 */
#include "io/line_reader.hpp"

namespace wireview {

LineReader::LineReader(int fd, LineRules rules)
    : file_(std::make_unique<FdInputBuffer>(fd)), in_(file_.get()), rules_(rules) {}

LineReader::LineReader(std::streambuf* in, LineRules rules) : in_(in), rules_(rules) {}

LineReader::Result LineReader::Next(std::string& line) {
  line.clear();
  if (too_long_) return Result::TooLong;
  if (in_ == nullptr) return Result::End;
  bool any = false;
  while (true) {
    const auto c = in_->sbumpc();
    if (c == std::streambuf::traits_type::eof()) {
      // The buffer shows a failed read as the end too, so this comes first: a partial line is then
      // Error, not Line.
      if (file_ && file_->error() != 0) {
        error_ = file_->error();
        return Result::Error;
      }
      if (!any) return Result::End;
      break;
    }
    any = true;
    if (c == '\n') break;
    // Tested after '\n', so with a cap of 3 "abc\n" is a Line and "abcd" is TooLong at the 'd'.
    if (line.size() >= rules_.max_length) {
      too_long_ = true;
      return Result::TooLong;
    }
    line += static_cast<char>(c);
  }
  if (rules_.drop_carriage_return && !line.empty() && line.back() == '\r') line.pop_back();
  return Result::Line;
}

std::string LineReader::TooLongReason() const {
  return "line longer than " + std::to_string(rules_.max_length) + " bytes";
}

}  // namespace wireview
