// A non-negative or negative rational number held exactly, for the bus arithmetic: tolerances,
// rate errors and sample points compared without rounding.
#pragma once

#include <cstdint>

namespace tarvel {

// GCC and Clang carry 128-bit integers; cross-multiplying two 64-bit fractions needs them.
__extension__ using Int128 = __int128;

struct ExactRatio {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;  // always above 0

  constexpr double ToDouble() const {
    return static_cast<double>(numerator) / static_cast<double>(denominator);
  }
};

// Negative, zero or positive as a is below, equal to or above b.
constexpr int Compare(const ExactRatio& a, const ExactRatio& b) {
  const Int128 left = Int128{a.numerator} * b.denominator;
  const Int128 right = Int128{b.numerator} * a.denominator;
  return left < right ? -1 : (left > right ? 1 : 0);
}

constexpr bool operator<(const ExactRatio& a, const ExactRatio& b) {
  return Compare(a, b) < 0;
}
constexpr bool operator<=(const ExactRatio& a, const ExactRatio& b) {
  return Compare(a, b) <= 0;
}
constexpr bool operator>(const ExactRatio& a, const ExactRatio& b) {
  return Compare(a, b) > 0;
}
constexpr bool operator==(const ExactRatio& a, const ExactRatio& b) {
  return Compare(a, b) == 0;
}

// The fraction with the sign on the numerator, in lowest terms only when it would not fit in
// 64 bits otherwise (the comparisons above need no reduced form, and a division is what costs).
constexpr ExactRatio Reduced(Int128 numerator, Int128 denominator) {
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  constexpr Int128 kMax = 0x7FFF'FFFF'FFFF'FFFF;
  if (denominator > kMax || numerator > kMax || numerator < -kMax) {
    Int128 a = numerator < 0 ? -numerator : numerator;
    Int128 b = denominator;
    while (b != 0) {
      const Int128 r = a % b;
      a = b;
      b = r;
    }
    if (a > 1) {
      numerator /= a;
      denominator /= a;
    }
  }
  return {static_cast<std::int64_t>(numerator), static_cast<std::int64_t>(denominator)};
}

// Sums and differences of the bus arithmetic's figures, whose denominators stay below 10^16.
constexpr ExactRatio operator+(const ExactRatio& a, const ExactRatio& b) {
  if (a.denominator == b.denominator) {
    return Reduced(Int128{a.numerator} + b.numerator, a.denominator);
  }
  return Reduced(Int128{a.numerator} * b.denominator + Int128{b.numerator} * a.denominator,
                 Int128{a.denominator} * b.denominator);
}
constexpr ExactRatio operator-(const ExactRatio& a) {
  return {-a.numerator, a.denominator};
}
constexpr ExactRatio operator-(const ExactRatio& a, const ExactRatio& b) {
  return a + -b;
}

constexpr ExactRatio Min(const ExactRatio& a, const ExactRatio& b) {
  return b < a ? b : a;
}
constexpr ExactRatio Abs(const ExactRatio& a) {
  return {a.numerator < 0 ? -a.numerator : a.numerator, a.denominator};
}

}  // namespace tarvel
