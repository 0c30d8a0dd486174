#include "math/vectext.hpp"

#include <cmath>
#include <cstring>

#include "math/numtext.hpp"
#include "math/scalar.hpp"

namespace wireview {
namespace {

struct Coefficient {
  char text[kMaxNumberText];
  std::size_t size;
  bool IsOne() const { return size == 1 && text[0] == '1'; }
};

Coefficient MagnitudeText(double component, std::int16_t digits) {
  Coefficient c{};
  c.size = NumberToChars(RoundTo(digits, std::fabs(component)), c.text);
  return c;
}

class Builder {
 public:
  explicit Builder(char* out) : out_(out) {}
  void Put(char c) { out_[size_++] = c; }
  void Put(std::string_view s) {
    std::memcpy(out_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  void Term(const Coefficient& c, char unit) {
    if (!c.IsOne()) Put(std::string_view(c.text, c.size));
    Put(unit);
  }
  std::size_t size() const { return size_; }

 private:
  char* out_;
  std::size_t size_ = 0;
};

}  // namespace

std::string_view SignText(double value) { return value < 0.0 ? "-" : "+"; }

VecText FormatVec(const Vector& v, std::int16_t digits) {
  // Every coefficient is formed first, zero components included, so that a
  // failing rounding fails the whole text.
  const Coefficient tx = MagnitudeText(v.x, digits);
  const Coefficient ty = MagnitudeText(v.y, digits);
  const Coefficient tz = MagnitudeText(v.z, digits);

  char raw[sizeof(VecText::data_)];
  Builder b(raw);
  if (v.x != 0.0) {
    if (v.x < 0.0) b.Put('-');
    b.Term(tx, 'i');
    b.Put(' ');
  }
  if (v.y != 0.0) {
    b.Put(SignText(v.y));
    b.Put(' ');
    b.Term(ty, 'j');
    b.Put(' ');
  }
  if (v.z != 0.0) {
    b.Put(SignText(v.z));
    b.Put(' ');
    b.Term(tz, 'k');
  }

  std::string_view s(raw, b.size());
  const auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  s = trim(s);
  bool joined_minus = false;
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '-' && s[1] == ' ') {
    s.remove_prefix(2);
    joined_minus = true;  // "-" followed by the text from its third character
  }
  if (!joined_minus) s = trim(s);

  VecText out;
  if (joined_minus) {
    out.data_[0] = '-';
    std::memcpy(out.data_ + 1, s.data(), s.size());
    out.size_ = s.size() + 1;
  } else if (s.empty()) {
    out.data_[0] = '0';
    out.size_ = 1;
  } else {
    std::memcpy(out.data_, s.data(), s.size());
    out.size_ = s.size();
  }
  return out;
}

std::string VecToText(const Vector& v, std::int16_t digits) {
  return std::string(FormatVec(v, digits).view());
}

bool SameVecText(const Vector& a, const Vector& b, std::int16_t digits) {
  // Every rounding is formed first, as building both texts would, so that a
  // failing one fails the comparison.
  const double ua[3] = {RoundedUnits(digits, std::fabs(a.x)), RoundedUnits(digits, std::fabs(a.y)),
                        RoundedUnits(digits, std::fabs(a.z))};
  const double ub[3] = {RoundedUnits(digits, std::fabs(b.x)), RoundedUnits(digits, std::fabs(b.y)),
                        RoundedUnits(digits, std::fabs(b.z))};
  const double ca[3] = {a.x, a.y, a.z};
  const double cb[3] = {b.x, b.y, b.z};
  // The text is a function of, per component, whether it is exactly zero, its
  // sign, and the 15-digit text of its rounded magnitude; and it can be read
  // back into exactly those, so equal texts mean equal parts.
  for (int i = 0; i < 3; ++i) {
    if ((ca[i] == 0.0) != (cb[i] == 0.0)) return false;
    if (ca[i] == 0.0) continue;
    if ((ca[i] < 0.0) != (cb[i] < 0.0)) return false;
    if (ua[i] == ub[i]) continue;  // the same rounded value
    // Numerators below 10^15 have at most 15 digits, and the 15-digit text
    // of numerator ÷ 10^digits writes the numerator's digits back: different
    // numerators, different texts.
    if (ua[i] < kExactUnits && ub[i] < kExactUnits) return false;
    const double ra = RoundTo(digits, std::fabs(ca[i]));
    const double rb = RoundTo(digits, std::fabs(cb[i]));
    if (ra == rb) continue;
    // Two magnitudes with the same 15-digit text differ by at most 1e-14 of
    // the larger; further apart, their texts differ.
    if (std::fabs(ra - rb) > 2e-14 * std::fmax(ra, rb)) return false;
    char ta[kMaxNumberText];
    char tb[kMaxNumberText];
    const std::size_t na = NumberToChars(ra, ta);
    const std::size_t nb = NumberToChars(rb, tb);
    if (std::string_view(ta, na) != std::string_view(tb, nb)) return false;
  }
  return true;
}

}  // namespace wireview
