// The spellcasters, singers and odd ones: mage, wizard, sorcerer, conjurer, chantres, ashen, the mirror,
// zafire and the two bards. Figures face right; the feet stand on y = 0.
#include <numbers>

#include "casters.hpp"
#include "catalog.hpp"
#include "figures.hpp"

namespace content_gen {

namespace {

using namespace figure;
// Arc limits and rotations in this file are in radians.
constexpr double kPi = std::numbers::pi;

// Folded sleeves drawn across the robe: a contour only.
void arm_line(Asset& a, int z, double half_width, double dip) {
    // The middle control point lies dip below the two ends, and the curve sags towards it without
    // reaching it. The mage's dip of 0.16 puts that point at y = -0.11.
    a.add("arm_line", z, line(bezier({-half_width, 0.05}, {0.0, 0.05 - dip}, {half_width, 0.05}, 10)), {},
          "body");
}

void mage(Asset& a) {
    body(a, robe(0.27, 0.15, 0.52), 0);
    hands(a, 1, 0.2, 0.33);
    // A crescent: the outer arc round the left, back along a shallower curve between its tips.
    const Poly outer = arc({}, 0.07, 0.07, 0.6, 2.0 * kPi - 0.6, 14);
    // The outer arc leaves a gap of 1.2 radians on the right. The inner curve starts at the arc's
    // last point and ends on its first, so the final point is a duplicate and is dropped below;
    // the solid closes the outline itself.
    Poly moon = joined(outer, bezier(outer.back(), {-0.02, 0.0}, outer.front(), 8));
    moon.pop_back();
    a.add("moon", 1, solid(moon), {0.0, -0.1}, "body");
    arm_line(a, 1, 0.16, 0.16);
    head(a, 0.18, 1);
    eyes(a, 2, 0.05, 0.06, 0.072, -0.02);
    a.add("hat", 3, solid(cone_hat(0.27, 0.16, 0.36, 0.12)), {0.0, 0.085}, "head");
    // The star names the hat as its parent, so its position is measured from the hat and it
    // follows when the hat is moved.
    a.add("hat_tip", 4, solid(star(0.06, 0.027, 5)), {0.12, 0.37}, "hat");
    regions(a, {"body", "head"});
}

void wizard(Asset& a) {
    body(a, robe(0.28, 0.16, 0.54), 0);
    head(a, 0.17, 1);
    hands(a, 1, 0.21, 0.33);
    arm_line(a, 1, 0.17, 0.12);
    // The lower edge has two tips, at -0.36 and -0.38, with a notch at -0.28 between them. Layer 2
    // puts the beard over the head and the sleeves, both on 1, and under the eyes on 3.
    const Poly beard = rounded({{-0.12, -0.04},
                                {0.12, -0.04},
                                {0.1, -0.2},
                                {0.05, -0.36},
                                {0.0, -0.28},
                                {-0.05, -0.38},
                                {-0.1, -0.22}},
                               0.03);
    a.add("beard", 2, solid(beard), {0.02, -0.04}, "head");
    eyes(a, 3, 0.036, 0.046, 0.065, 0.03);
    a.add("hat", 3, solid(cone_hat(0.3, 0.14, 0.44, -0.03)), {0.0, 0.1}, "head");
    a.add("hat_star", 4, solid(star(0.05, 0.022, 5)), {-0.02, 0.17}, "hat");
    regions(a, {"body", "head"});
}

void sorcerer(Asset& a) {
    // The back of the hood takes layer 0, so the body and the parts in front of it sit one layer
    // higher than in the mage. The parent is given by name and may be added later, as the body is
    // here.
    a.add("hat_back", 0, solid(ellipse(0.25, 0.29, 24)), {0.0, 0.49}, "body");
    body(a, robe(0.26, 0.17, 0.52), 1);
    hands(a, 2, 0.2, 0.33);
    arm_line(a, 2, 0.15, 0.1);
    head(a, 0.17, 2);
    eyes(a, 3, 0.04, 0.035, 0.065, -0.02);
    // The arc runs from right to left over the top and 0.25 radians past the half circle at each
    // side, so its ends drop about 0.053 below the head's centre. The scalloped front edge must
    // then go from left to right; in the other order the outline would cross itself.
    Poly hood = arc({}, 0.215, 0.215, -0.25, kPi + 0.25, 16);
    hood = joined(hood, {{-0.15, 0.0}, {-0.07, 0.07}, {0.0, 0.03}, {0.07, 0.07}, {0.15, 0.0}});
    a.add("hat", 4, solid(hood), {0.0, 0.0}, "head");
    // The first two points lie about 0.197 from the head's centre, inside the hood's radius of
    // 0.215. With the horns on layer 3 and the hood on 4, the hood covers where they begin.
    const Poly left_horn = horn({-0.17, 0.1}, {-0.1, 0.17}, {-0.3, 0.22}, {-0.2, 0.38});
    a.add("horns", 3, solid(left_horn) + solid(mirrored_x(left_horn)), {}, "head");
    regions(a, {"body", "head"});
}

void conjurer(Asset& a) {
    a.add("cape", 0, solid(robe(0.31, 0.2, 0.5, 0.04)), {0.0, -0.01}, "body");
    body(a, robe(0.21, 0.16, 0.5), 1);
    hands(a, 2, 0.2, 0.3);
    // Two triangles and a knot form one part, so they move together. Both triangles are listed
    // clockwise; merely flipping the sign of x would have reversed the second.
    a.add("bow_tie", 2,
          solid({{-0.075, 0.04}, {-0.01, 0.0}, {-0.075, -0.04}}) +
              solid({{0.075, 0.04}, {0.075, -0.04}, {0.01, 0.0}}) + solid(rounded_rect(0.03, 0.03, 0.01)),
          {0.0, 0.2}, "body");
    // The new part is returned by reference, which lets the tilt be set on the same line. The
    // spark added further down is a child of the wand and leans with it.
    a.add("wand", 2, solid(rounded_rect(0.025, 0.36, 0.008)), {0.3, 0.12}, "body").rotation = -0.5;
    head(a, 0.17, 2);
    eyes(a, 3, 0.035, 0.045, 0.065, 0.02);
    // The two arches meet at the origin, and closing the shape draws the straight lower edge from
    // 0.11 back to -0.11.
    a.add("moustache", 3,
          solid(joined(bezier({-0.11, 0.0}, {-0.05, 0.06}, {0.0, 0.0}, 6),
                       bezier({0.0, 0.0}, {0.05, 0.06}, {0.11, 0.0}, 6))),
          {0.025, -0.08}, "head");
    const Poly top_hat = rounded({{-0.2, 0.0},
                                  {0.2, 0.0},
                                  {0.2, 0.035},
                                  {0.12, 0.035},
                                  {0.13, 0.3},
                                  {-0.13, 0.3},
                                  {-0.12, 0.035},
                                  {-0.2, 0.035}},
                                 0.012, 2);
    a.add("hat", 4, solid(top_hat), {0.0, 0.12}, "head");
    // At this height the crown is about 0.243 wide, so a band of 0.25 reaches just past both
    // sides.
    a.add("hat_band", 5, solid(rounded_rect(0.25, 0.05, 0.005)), {0.0, 0.07}, "hat");
    a.add("wand_spark", 3, solid(star(0.06, 0.025, 4)), {0.0, 0.2}, "wand");
    regions(a, {"body", "head"});
}

void chantres(Asset& a) {
    body(a, robe(0.3, 0.14, 0.54), 0);
    // Layer 2 keeps the hands in front of the belly, which is on layer 1.
    hands(a, 2, 0.13, 0.3);
    head(a, 0.165, 1);
    a.add("belly", 1, solid(rounded_rect(0.24, 0.17, 0.02)), {0.0, 0.03}, "body").rotation = 0.08;
    eyes(a, 2, 0.034, 0.044, 0.06, -0.01);
    // The second argument closes the contour; the open strokes elsewhere in this file leave it
    // out.
    a.add("mouth", 3, line(ellipse(0.022, 0.03, 10), true), {0.03, -0.1}, "head");
    const Poly mitre = rounded({{-0.15, 0.0}, {0.15, 0.0}, {0.16, 0.2}, {0.0, 0.4}, {-0.16, 0.2}}, 0.04);
    a.add("hat", 3, solid(mitre), {0.0, 0.1}, "head");
    a.add("hat_line", 4, line({{0.0, 0.02}, {0.0, 0.3}}) + line({{-0.07, 0.19}, {0.07, 0.19}}), {}, "hat");
    regions(a, {"body", "head"});
}

void ashen(Asset& a) {
    // The lower edge zigzags between about -0.27 and -0.19 to look torn. The points mirror each
    // other about x = 0, so a change on one side needs its twin on the other.
    Poly wisp = {{-0.26, -0.26}, {-0.17, -0.2}, {-0.09, -0.27}, {0.0, -0.19},  {0.09, -0.27}, {0.17, -0.2},
                 {0.26, -0.26},  {0.2, 0.0},    {0.15, 0.26},   {-0.15, 0.26}, {-0.2, 0.0}};
    a.add("hood", 0, solid(ellipse(0.23, 0.26, 24)), {0.0, 0.5}, "body");
    body(a, rounded(wisp, 0.03), 1);
    const Poly wisp_hand = rounded({{0.0, -0.04}, {0.06, 0.0}, {0.0, 0.04}, {-0.03, 0.0}}, 0.015);
    a.add("hands", 2,
          solid(moved(wisp_hand, {0.21, 0.05})) + solid(moved(mirrored_x(wisp_hand), {-0.21, 0.05})), {},
          "body");
    // The usual head is added for its name and place, then its shape is replaced by a taller oval.
    head(a, 0.16, 2).shape = solid(ellipse(0.15, 0.17, 20));
    eyes(a, 3, 0.03, 0.05, 0.06, 0.0);
    // The embers land at x = -0.22, -0.02 and 0.18, with the middle one raised from 0.12 to 0.2.
    // They are named ember01 to ember03.
    for (int i = 0; i < 3; ++i) {
        const V2 at{-0.22 + 0.2 * i, 0.12 + 0.08 * (i % 2)};
        a.add("ember0" + std::to_string(i + 1), 4, solid(star(0.03, 0.014, 4)), at, "body");
    }
    regions(a, {"body", "head"});
}

void the_mirror(Asset& a) {
    a.add("stand", 0, solid(robe(0.2, 0.05, 0.22, 0.03)), {0.0, 0.11});
    // Without a parent the position counts from the figure's own origin: the frame spans y = 0.17
    // to 0.97.
    a.add("frame", 1, solid(ellipse(0.27, 0.4, 32)), {0.0, 0.57});
    a.add("mirror", 2, solid(ellipse(0.2, 0.32, 32)), {0.0, 0.0}, "frame");
    a.add("shine", 3, line(arc({}, 0.14, 0.25, 2.0, 2.7, 6)), {}, "mirror");
    // The face hangs on the glass, as this figure has no head. Eyes and mouth are centred on x =
    // 0.02, slightly towards the side the figures face.
    a.eye("eye_left", 4, 0.042, 0.056, {-0.05, 0.07}, "mirror");
    a.eye("eye_right", 4, 0.042, 0.056, {0.09, 0.07}, "mirror");
    a.add("mouth", 4, line(arc({0.02, 0.0}, 0.06, 0.03, kPi + 0.4, 2 * kPi - 0.4, 8)), {0.0, -0.1}, "mirror");
    // There is no part called body or head to pass to regions, so the hurt and collision areas are
    // set directly from the frame.
    a.hurt("frame");
    a.collision("frame", ellipse(0.35, 0.2, 16, {0.0, 0.06}));
}

void zafire(Asset& a) {
    // Each pair of feathers is drawn seven fills apart, so both halves get one shade; the halves that
    // come after the body only touch its outline, so they look alike whichever is in front.
    const Poly wing = leaf(0.26, 0.07, -0.03);
    // The right wing is the eighth part added and this one the first; the tip feathers are second
    // and ninth. Adding or removing a part between the halves would break that distance of seven
    // and with it the matching shade.
    a.add("feather_left", 0, solid(mirrored_x(wing)), {-0.236, 0.05}, "body").rotation = -0.5;
    a.add("feather_tip_left", 0, solid(leaf(0.18, 0.04)), {-0.06, 0.151}, "head").rotation = 1.9;
    a.add("tail", 0, solid(leaf(0.22, 0.06, 0.03)), {-0.12, -0.16}, "body").rotation = kPi + 0.45;
    // The position is set by hand to leave room for the feet: the ellipse reaches down 0.29 from
    // 0.33, so it ends at 0.04.
    body(a, ellipse(0.24, 0.29, 28), 2).position = {0.0, 0.33};
    a.add("feet", 2,
          solid(ellipse(0.06, 0.03, 10, {-0.08, 0.0})) + solid(ellipse(0.06, 0.03, 10, {0.08, 0.0})),
          {0.0, 0.03});
    head(a, 0.17, 3, {0.0, 0.42});
    a.add("belly", 3, solid(ellipse(0.14, 0.16, 20)), {0.03, -0.08}, "body");
    a.add("feather_right", 3, solid(wing), {0.236, 0.05}, "body").rotation = 0.5;
    a.add("feather_tip_right", 3, solid(leaf(0.2, 0.045)), {0.0, 0.1615}, "head").rotation = 1.4;
    a.add("beak", 4, solid({{0.0, 0.05}, {0.15, -0.01}, {0.0, -0.06}}), {0.14, -0.02}, "head");
    eyes(a, 4, 0.034, 0.046, 0.06, 0.03, 0.02);
    regions(a, {"body", "head"});
}

void barde(Asset& a) {
    feet(a, 0);
    body(a, robe(0.25, 0.21, 0.5), 1);
    // The belly is another asset, drawn at 0.85 of its size. Its name is given twice, once as text
    // and once for the id, and the two must agree.
    a.reference("belly", 2, "orb", asset_id_of("orb"), {0.0, -0.03}, 0.85, "body");
    hands(a, 2, 0.2, 0.3);
    head(a, 0.18, 2);
    // Eyes shut in song: arcs with no closed region, so the bard gets no pupils.
    a.add("eye_left", 3, line(arc({}, 0.035, 0.025, kPi, 2 * kPi, 8)), {-0.045, 0.0}, "head").stroke = 0.014;
    a.add("eye_right", 3, line(arc({}, 0.035, 0.025, kPi, 2 * kPi, 8)), {0.095, 0.0}, "head").stroke = 0.014;
    a.add("mouth", 3, solid(ellipse(0.03, 0.035, 12)), {0.03, -0.09}, "head");
    a.add("hat", 4, solid(ellipse(0.2, 0.07, 20)), {-0.04, 0.15}, "head").rotation = 0.2;
    a.add("hat_feather", 3, solid(leaf(0.28, 0.04, 0.03)), {-0.1, 0.17}, "head").rotation = 2.5;
    // A lute held at the hip: round body beside the belly, neck up towards the left shoulder.
    a.add("lute", 3,
          solid(ellipse(0.085, 0.07, 18)) + solid(rotated(rounded_rect(0.03, 0.22, 0.01, {0.0, 0.17}), 0.75)),
          {0.2, -0.1}, "body");
    regions(a, {"body", "head"});
}

void bardef(Asset& a) {
    feet(a, 0, 0.09, 0.07);
    a.add("hair", 1,
          solid(rounded({{-0.22, -0.3}, {0.22, -0.3}, {0.21, 0.1}, {0.0, 0.23}, {-0.21, 0.1}}, 0.08)),
          {0.0, 0.5}, "body");
    a.add("skirt", 1, solid(robe(0.36, 0.2, 0.26, 0.06)), {0.0, 0.12});
    body(a, robe(0.22, 0.13, 0.5), 1);
    hands(a, 2, 0.2, 0.3);
    a.reference("belly", 2, "heart", asset_id_of("heart"), {0.0, -0.04}, 0.8, "body");
    head(a, 0.165, 2);
    // The fringe's radius of 0.175 is slightly larger than the head's 0.165, so it covers the edge
    // of the head.
    a.add("fringe", 3, solid(cap(0.175, -0.35)), {0.0, 0.0}, "head");
    eyes(a, 3, 0.034, 0.044, 0.06, -0.03);
    a.add("flower", 4, solid(star(0.06, 0.035, 5)), {-0.12, 0.12}, "head");
    regions(a, {"body", "head"});
}

}  // namespace

// The drawing functions are local to this file, so a figure can be reached from outside only
// through its entry here. The map sorts by name, so the order of this list has no effect, and a
// second entry under the same name would be dropped silently.
std::map<std::string, Drawing> caster_drawings() {
    return {{"mage", mage},         {"wizard", wizard},        {"sorcerer", sorcerer}, {"conjurer", conjurer},
            {"chantres", chantres}, {"ashen", ashen},          {"zafire", zafire},     {"barde", barde},
            {"bardef", bardef},     {"the_mirror", the_mirror}};
}

}  // namespace content_gen
