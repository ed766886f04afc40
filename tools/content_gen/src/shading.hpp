// Which shade of the name colour each component is drawn in, and the rules the drawings keep so that
// faces stay light and the two halves of a mirrored pair look alike.
#pragma once

#include <map>
#include <string>

#include "package.hpp"

namespace content_gen {

// The drawing code's numbering: filled components in manifest order, sorted stably by layer; the
// shade step is the number modulo the seven-step pattern.
std::map<std::string, std::size_t> draw_numbers(const Asset& a);
inline constexpr std::size_t kShadeSteps = 7;

// Throws (a drawing bug) when a character's head lands on a darkening step or when the halves of a
// pair named "<x>_left" and "<x>_right", both filled, land on different steps.
void check_shading(const Asset& a);

}  // namespace content_gen
