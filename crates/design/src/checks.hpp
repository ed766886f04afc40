// Value conditions shared by the design checks; every one of them also requires a finite value.
#pragma once

#include <cmath>
#include <span>
#include <string>

namespace zandrel_design::check {

inline bool positive(float value) { return std::isfinite(value) && value > 0.0f; }
inline bool at_least(float value, float low) { return std::isfinite(value) && value >= low; }
// [low, high], both ends included.
inline bool within(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace zandrel_design::check
