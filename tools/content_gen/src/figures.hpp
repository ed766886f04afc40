// Building blocks shared by the character drawings: the standard figure's proportions, its body
// parts and the gameplay regions every character carries.
#pragma once

#include "package.hpp"

namespace content_gen::figure {

// Where the standard figure's parts sit, in metres above the feet.
inline constexpr V2 kBodyAt{0.0, 0.30};
inline constexpr V2 kHeadOnBody{0.0, 0.47};

// A rounded robe or torso: bottom and top half widths, height, centred on its origin.
Poly robe(double bottom, double top, double height, double round = 0.07);
// A brimmed cone hat resting on y = 0, its tip leaning by `lean`.
Poly cone_hat(double brim, double crown, double height, double lean);
// A cap covering the head's top down to `from_angle` below the horizon (radians).
Poly cap(double r, double from_angle);

// A star of `points` tips, the first pointing up.
Poly star(double r_out, double r_in, int points);
// A pointed leaf (feather, lock of hair, flame) from the origin along +x.
Poly leaf(double length, double width, double bend = 0.0);
// A curved horn or spike: from a two-point base, bowing through `bend`, to a sharp tip.
Poly horn(V2 base_a, V2 base_b, V2 bend, V2 tip);

Component& body(Asset& a, const Poly& outline, int z);
Component& head(Asset& a, double r, int z, V2 on_body = kHeadOnBody);
Component& feet(Asset& a, int z, double spread = 0.11, double size = 0.085);
// Both eyes on the head, shifted by `look` towards the side the figure faces.
void eyes(Asset& a, int z, double rx, double ry, double spread, double height, double look = 0.025);
// Two mittened hands at the figure's sides, `height` above the feet.
Component& hands(Asset& a, int z, double spread, double height, double size = 0.05);
// Hurt regions on the named components and the standard 0.7 × 0.4 m footprint as collision.
void regions(Asset& a, std::initializer_list<const char*> hurt, const char* footprint_on = "body");

}  // namespace content_gen::figure
