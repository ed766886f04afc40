// Numeric helpers with one defined answer for every input: saturating float→integer conversion,
// IEEE 754 total order, NaN-ignoring min/max and rounding half away from zero.
#pragma once

#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>

namespace engine {

// Converts like a truncating cast, but NaN becomes 0 and values beyond the target's range become its
// nearest limit (a plain cast of such values is undefined behaviour).
template <std::integral I>
constexpr I saturating_cast(double value) {
    using Limits = std::numeric_limits<I>;
    if (std::isnan(value)) return 0;
    // 2^digits is the first value above the maximum; it is exact in a double for every integer width.
    const double above_max = std::ldexp(1.0, Limits::digits);
    if (value >= above_max) return Limits::max();
    if constexpr (Limits::is_signed) {
        if (value <= -above_max) return Limits::min();
    } else {
        if (value <= -1.0) return 0;
    }
    return static_cast<I>(value);
}

// Adds one unless the value already is its type's maximum (counters that must never wrap).
template <std::unsigned_integral U>
constexpr U saturating_increment(U value) {
    return value == std::numeric_limits<U>::max() ? value : static_cast<U>(value + 1);
}

// Rounds to the nearest integer, halves away from zero (2.5 → 3, −2.5 → −3).
inline double round_half_away_from_zero(double value) { return std::round(value); }
inline float round_half_away_from_zero(float value) { return std::round(value); }

// The IEEE 754 totalOrder key of a float: −NaN < −inf < … < −0 < +0 < … < +inf < +NaN.
inline std::int32_t total_order_key(float value) {
    std::int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Negative floats have their magnitude bits flipped so that larger magnitudes sort lower.
    bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    return bits;
}

inline std::strong_ordering total_cmp(float a, float b) { return total_order_key(a) <=> total_order_key(b); }
inline bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

// Minimum and maximum that ignore a NaN operand (NaN only when both are NaN); on equal operands
// (including −0 against +0) the first one wins, so the answer never depends on the platform.
inline float nan_min(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}
inline float nan_max(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b > a ? b : a;
}

// Narrows a double to the nearest float; magnitudes beyond the float range become ±infinity
// (an out-of-range double→float cast is undefined behaviour, so the overflow is made explicit).
inline float narrow_to_float(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double float_max = static_cast<double>(std::numeric_limits<float>::max());
    // Values that round to FLT_MAX still narrow to it; only those past the rounding midpoint overflow.
    const double overflow_at = float_max + std::ldexp(1.0, 103);
    if (value >= overflow_at) return std::numeric_limits<float>::infinity();
    if (value <= -overflow_at) return -std::numeric_limits<float>::infinity();
    if (value > float_max) return std::numeric_limits<float>::max();
    if (value < -float_max) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

}  // namespace engine
