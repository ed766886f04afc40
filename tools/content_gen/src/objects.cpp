// Props, items, weapons (the hammer among them) and symbols. Props stand on their origin; items,
// weapons and symbols are centred on theirs.
#include <cmath>
#include <numbers>

#include "figures.hpp"
#include "objects.hpp"

namespace content_gen {

namespace {

using namespace figure;
// Draws the things that are not characters, one function for each asset, out of outlines defined
// here and the shared figure shapes. A part that names a parent is placed in that parent's frame;
// the others are placed from the asset's origin. The totems share one body and differ in their
// emblem, and two of the items share one bottle and differ in their label. The hammer alone also
// sets depths, named frames and attack regions. The map at the end ties each function to its
// catalog key.
constexpr double kPi = std::numbers::pi;

// A round outline with `lobes` bumps: tree crowns, clouds, stones.
Poly lobed(double r, double bump, int lobes, int n, double phase = 0.0) {
    Poly p;
    for (int i = 0; i < n; ++i) {
        // i stops at n - 1, so the first point is not repeated at the end. The radius swings
        // between r - bump and r + bump: the cream's dollop goes from 0.048 to 0.072.
        const double t = 2.0 * kPi * i / n;
        const double rr = r + bump * std::cos(lobes * t + phase);
        p.push_back({rr * std::cos(t), rr * std::sin(t)});
    }
    return p;
}

// A cloud-like outline: round bulges meeting in small notches.
Poly puffy(double r, double bulge, int lobes, int n) {
    Poly p;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * kPi * i / n;
        // The absolute value folds the sine into `lobes` equal bulges, with a sharp notch of
        // radius r wherever it reaches zero. Keep n a multiple of lobes, so that a point falls on
        // every notch: the tree's 32 points for 8 lobes put one on each fourth point.
        const double rr = r * (1.0 + bulge * std::fabs(std::sin(lobes * t * 0.5)));
        p.push_back({rr * std::cos(t), rr * std::sin(t)});
    }
    return p;
}

Poly heart_outline(double s) {
    // Four curves run from the bottom point up the left side, into the notch at 0.35 * s and down
    // the right side. The shape reaches from -0.9 * s to about 0.66 * s, so it is roughly 1.56 * s
    // tall.
    Poly p = bezier({0.0, -0.9 * s}, {-1.1 * s, 0.0}, {-0.55 * s, 0.55 * s}, 8);
    p = joined(p, bezier({-0.55 * s, 0.55 * s}, {-0.2 * s, 0.85 * s}, {0.0, 0.35 * s}, 6));
    p = joined(p, bezier({0.0, 0.35 * s}, {0.2 * s, 0.85 * s}, {0.55 * s, 0.55 * s}, 6));
    p = joined(p, bezier({0.55 * s, 0.55 * s}, {1.1 * s, 0.0}, {0.0, -0.9 * s}, 8));
    // The last curve ends on the bottom point where the first began, so that copy is dropped.
    p.pop_back();
    return p;
}

// --- props ----------------------------------------------------------------------------------------

void tree(Asset& a) {
    // Drawn hundreds of times in the arenas: few points, inside the 4 m cell around its origin.
    a.add("trunk", 0, solid(robe(0.34, 0.2, 1.3, 0.08)), {0.0, -1.05}).stroke = 0.04;
    // The bulges reach at most 1.25 * 1.14 = 1.425 from the crown's centre, which keeps the top
    // below 0.55 + 1.425 = 1.975 and so within the 2 m the cell allows. The trunk ends at -0.4,
    // well inside the crown, which hides the joint.
    a.add("crown", 1, solid(puffy(1.25, 0.14, 8, 32)), {0.0, 0.55}).stroke = 0.04;
    // Only the foot of the trunk collides: the ellipse is 1.1 wide, while the crown is more than
    // twice that.
    a.collision("trunk", ellipse(0.55, 0.35, 10, {0.0, -1.55}));
}

void ankh(Asset& a) {
    a.add("stem", 0, solid(robe(0.13, 0.06, 0.5, 0.02)), {0.0, 0.27}).stroke = 0.02;
    a.add("bar", 1, solid(rounded_rect(0.5, 0.1, 0.03)), {0.0, 0.52}).stroke = 0.02;
    a.add("loop", 1, ring(0.15, 0.19, 0.07, 24), {0.0, 0.74}).stroke = 0.02;
}

void box(Asset& a) {
    a.add("front", 0, solid(rounded_rect(0.8, 0.6, 0.03)), {0.0, 0.3}).stroke = 0.02;
    a.add("lid", 1, solid(rounded({{-0.4, 0.0}, {0.4, 0.0}, {0.3, 0.2}, {-0.3, 0.2}}, 0.02)), {0.0, 0.6})
        .stroke = 0.02;
    // Drawn in the frame of the front, whose half width is 0.4, so the two level lines run exactly
    // from edge to edge.
    a.add("planks", 2,
          line({{-0.4, 0.1}, {0.4, 0.1}}) + line({{-0.4, -0.1}, {0.4, -0.1}}) +
              line({{-0.38, -0.28}, {0.38, 0.28}}),
          {}, "front")
        .stroke = 0.015;
}

void card(Asset& a) {
    a.add("face", 0, solid(rounded_rect(0.45, 0.65, 0.05)), {0.0, 0.35}).stroke = 0.015;
    a.add("suit", 1, solid({{0.0, -0.14}, {0.1, 0.0}, {0.0, 0.14}, {-0.1, 0.0}}), {0.0, 0.0}, "face");
    a.add("corner", 1, solid(ellipse(0.035, 0.035, 10)), {-0.15, 0.25}, "face");
}

void cloud(Asset& a) {
    // The centre is 1.2 above the origin, so the cloud floats over the point it is placed on.
    a.add("puff", 0, solid(scaled(puffy(0.5, 0.18, 8, 48), 1.4, 0.75)), {0.0, 1.2}).stroke = 0.02;
    a.add("shade", 1, line(arc({}, 0.45, 0.2, -2.6, -0.5, 10)), {0.0, 0.0}, "puff").stroke = 0.02;
}

void coin(Asset& a) {
    a.add("rim", 0, ring(0.2, 0.2, 0.04, 28), {0.0, 0.22}).stroke = 0.012;
    // The radius is the rim's 0.2 less its 0.04 band. The face has no outline of its own, so no
    // second line is drawn along the rim.
    a.add("face", 1, solid(ellipse(0.16, 0.16, 28)), {0.0, 0.0}, "rim").outline = false;
    a.add("mark", 2, solid(star(0.09, 0.04, 5)), {0.0, 0.0}, "rim");
}

void lightning_bolt(Asset& a) {
    const Poly bolt = {{-0.05, 0.0}, {0.2, 0.5}, {0.04, 0.45}, {0.22, 0.95}, {-0.12, 0.45}, {0.03, 0.48}};
    a.add("bolt", 0, solid(bolt), {-0.05, 0.0}).stroke = 0.02;
}

// The emblem is placed at the centre of the head, so it must be drawn around its own origin and
// fit within 0.42 by 0.36. The head covers the pole's top, as it spans 0.87 to 1.23 and the pole
// ends at 1.0.
void totem(Asset& a, const Shape& emblem) {
    a.add("pole", 0, solid(rounded_rect(0.22, 1.0, 0.03)), {0.0, 0.5}).stroke = 0.02;
    a.add("head", 1, solid(rounded_rect(0.42, 0.36, 0.08)), {0.0, 1.05}).stroke = 0.02;
    // One component for both wings, so the two halves share one shade of the name colour.
    const Poly wing = rotated(leaf(0.25, 0.08, -0.03), 0.3);
    // The wings start at 0.18 from the centre, inside the head's half width of 0.21, and lie
    // behind it, so their roots stay hidden.
    a.add("wings", 0, solid(moved(wing, {0.18, 0.05})) + solid(moved(mirrored_x(wing), {-0.18, 0.05})), {},
          "head");
    a.add("emblem", 2, emblem, {0.0, 0.0}, "head");
}

// --- items ----------------------------------------------------------------------------------------

// A round-bellied bottle standing on its origin; `label` draws on the belly.
void bottle(Asset& a, double r, double neck_w, double neck_h, const Shape& label) {
    // Centred at its own radius, so the belly rests on y = 0.
    a.add("flask", 0, solid(ellipse(r, r, 24)), {0.0, r});
    // The neck starts a tenth of its height inside the belly, so no gap shows at the round top:
    // with r = 0.12 and neck_h = 0.1 it runs from 0.23 to 0.33.
    a.add("neck", 0, solid(rounded_rect(neck_w, neck_h, 0.01)), {0.0, r * 2.0 + neck_h * 0.4});
    // In the neck's frame the cork spans 0.4 to 0.8 of neck_h while the neck ends at 0.5, so a
    // quarter of the cork sits in the neck and the rest stands out.
    a.add("cork", 1, solid(rounded_rect(neck_w * 1.2, neck_h * 0.4, 0.01)), {0.0, neck_h * 0.6}, "neck");
    a.add("label", 1, label, {0.0, 0.0}, "flask");
}

void antidote(Asset& a) {
    bottle(a, 0.12, 0.07, 0.1,
           solid(rounded({{-0.02, -0.06},
                          {0.02, -0.06},
                          {0.02, -0.02},
                          {0.06, -0.02},
                          {0.06, 0.02},
                          {0.02, 0.02},
                          {0.02, 0.06},
                          {-0.02, 0.06},
                          {-0.02, 0.02},
                          {-0.06, 0.02},
                          {-0.06, -0.02},
                          {-0.02, -0.02}},
                         0.004, 1)));
}

void potion(Asset& a) { bottle(a, 0.13, 0.06, 0.12, solid(heart_outline(0.06))); }

void vial(Asset& a) {
    a.add("tube", 0, solid(rounded_rect(0.08, 0.34, 0.04)), {0.0, 0.17});
    // Spans -0.15 to 0.01 in the tube's frame, so the tube, which reaches from -0.17 to 0.17,
    // looks about half full.
    a.add("liquid", 1, solid(rounded_rect(0.06, 0.16, 0.03)), {0.0, -0.07}, "tube").outline = false;
    a.add("cork", 1, solid(rounded_rect(0.09, 0.05, 0.01)), {0.0, 0.18}, "tube");
}

void bandage(Asset& a) {
    a.add("roll", 0, solid(ellipse(0.14, 0.14, 24)), {0.0, 0.14});
    a.add("core", 1, solid(ellipse(0.05, 0.05, 16)), {0.0, 0.0}, "roll");
    a.add("strip", 0, solid(rounded_rect(0.3, 0.1, 0.01)), {0.22, 0.05}).rotation = -0.15;
}

void bell(Asset& a) {
    Poly shape = bezier({-0.2, 0.0}, {-0.12, 0.05}, {-0.13, 0.2}, 6);
    // The angle falls from pi to 0, so the arc runs over the top from left to right and joins the
    // two flared sides, which end at x = -0.13 and 0.13.
    shape = joined(shape, arc({0.0, 0.2}, 0.13, 0.13, kPi, 0.0, 10));
    shape = joined(shape, bezier({0.13, 0.2}, {0.12, 0.05}, {0.2, 0.0}, 6));
    // Lies behind the dome, whose rim is at 0.06, so only the part below the rim shows.
    a.add("clapper", 0, solid(ellipse(0.045, 0.045, 12)), {0.0, 0.02});
    a.add("dome", 1, solid(shape), {0.0, 0.06});
    a.add("loop", 2, ring(0.04, 0.04, 0.015, 12), {0.0, 0.36}).stroke = 0.008;
}

void cream(Asset& a) {
    a.add("jar", 0, solid(rounded_rect(0.26, 0.2, 0.04)), {0.0, 0.1});
    a.add("lid", 1, solid(rounded_rect(0.28, 0.07, 0.02)), {0.0, 0.23});
    a.add("dollop", 2, solid(lobed(0.06, 0.012, 5, 20)), {0.0, 0.07}, "lid");
}

void waterpot(Asset& a) {
    a.add("pot", 0, solid(scaled(ellipse(0.18, 0.15, 24), 1.0, 1.0)), {0.0, 0.15});
    a.add("spout", 0, solid({{0.1, 0.0}, {0.3, 0.12}, {0.3, 0.16}, {0.08, 0.08}}), {0.0, 0.0}, "pot");
    // From a quarter to three quarters of a turn the arc bulges to the left, away from the spout.
    a.add("handle", 1, line(arc({-0.17, 0.02}, 0.07, 0.09, kPi * 0.5, kPi * 1.5, 8)), {}, "pot").stroke =
        0.02;
    a.add("water", 1, solid(ellipse(0.12, 0.03, 16)), {0.0, 0.13}, "pot");
}

// --- weapons --------------------------------------------------------------------------------------

void hammer(Asset& a) {
    // Held at the primary grip (the origin): the head sits above it, the shaft runs down to the pommel.
    // The two caps are drawn seven fills apart, so the name colour's shade pattern gives them one shade.
    a.add("head_left", 0, solid(rounded_rect(0.06, 0.27, 0.02)), {-0.17, 0.73}).depth = 0.24;
    // The parts share z = 0, so the order of the calls alone decides what covers what: the head's
    // middle and the pommel come later and hide the ends of the shaft and its bevels.
    a.add("shaft_center", 0, solid(rounded_rect(0.055, 0.82, 0.02)), {0.0, 0.2}).depth = 0.06;
    a.add("head_crest", 0, solid(robe(0.1, 0.05, 0.035, 0.01)), {0.0, 0.857}).depth = 0.18;
    a.add("shaft_bevel_top", 0, solid(robe(0.06, 0.04, 0.07, 0.01)), {0.0, 0.6}).depth = 0.08;
    a.add("shaft_bevel_bottom", 0, solid(robe(0.04, 0.055, 0.08, 0.01)), {0.0, -0.22}).depth = 0.08;
    a.add("head_mid", 0, solid(rounded_rect(0.3, 0.22, 0.03)), {0.0, 0.73}).depth = 0.22;
    a.add("pommel", 0, solid(ellipse(0.045, 0.035, 14)), {0.0, -0.292}).depth = 0.08;
    a.add("head_right", 0, solid(rounded_rect(0.06, 0.27, 0.02)), {0.17, 0.73}).depth = 0.24;
    // The hammer wielders offer a weapon_socket_primary frame at their right hand to match this
    // grip. Moving the parts without moving the frames would shift the hammer in the hand.
    a.frame("grip_primary", {0.0, 0.0});
    a.frame("grip_secondary", {0.0, -0.18});
    // At the height of the centre of the head parts; keep the two equal when the head moves.
    a.frame("attack_point_primary", {0.0, 0.73});
    a.frame("reach_limit_primary", {0.0, -0.8});
    // These must be the names of components added above. The crest is left out, so it has no
    // attack region.
    for (const char* head : {"head_left", "head_mid", "head_right"}) {
        a.regions.push_back({std::string("attack_") + head, "attack", head, false, {}});
    }
}

void arrow(Asset& a) {
    a.add("shaft", 0, solid(rounded_rect(0.6, 0.025, 0.01)), {0.0, 0.0});
    // The shaft is 0.6 long and centred, so the tip begins at its right end and the arrow points
    // along +x.
    a.add("tip", 1, solid({{0.0, -0.05}, {0.12, 0.0}, {0.0, 0.05}}), {0.3, 0.0});
    a.add("fletching", 1,
          solid({{0.0, 0.0}, {-0.12, 0.07}, {-0.16, 0.07}, {-0.07, 0.0}, {-0.16, -0.07}, {-0.12, -0.07}}),
          {-0.2, 0.0});
}

void bomb(Asset& a) {
    a.add("ball", 0, solid(ellipse(0.2, 0.2, 28)), {0.0, 0.0});
    a.add("cap", 1, solid(rounded_rect(0.1, 0.06, 0.01)), {0.08, 0.18}).rotation = -0.5;
    // Its end at (0.25, 0.3) and the spark below at (0.26, 0.31) are set separately, so move them
    // together.
    a.add("fuse", 1, line(bezier({0.1, 0.22}, {0.15, 0.33}, {0.25, 0.3}, 8)), {}).stroke = 0.015;
    a.add("spark", 2, solid(star(0.06, 0.025, 6)), {0.26, 0.31});
    a.add("shine", 2, line(arc({}, 0.14, 0.14, 2.0, 2.8, 6)), {}, "ball");
}

void bow_weapon(Asset& a) {
    Shape limb = {band_between(arc({0.0, 0.0}, 0.2, 0.45, -1.35, 1.35, 16),
                               arc({0.0, 0.0}, 0.16, 0.42, -1.35, 1.35, 16)),
                  {}};
    // band_between closes the ring; an open limb uses only its quads up to the last pair of points.
    limb.fill.indices.resize(limb.fill.indices.size() - 6);
    // The same arcs as the fill above, with the same 16 points; if one pair changes without the
    // other, the outline leaves the edge of the limb.
    const Poly outer = arc({0.0, 0.0}, 0.2, 0.45, -1.35, 1.35, 16);
    const Poly inner = arc({0.0, 0.0}, 0.16, 0.42, -1.35, 1.35, 16);
    // Up the outer arc and back down the inner one, hence the reversal; the closing line then caps
    // the lower end.
    limb.outlines = {{joined(outer, Poly(inner.rbegin(), inner.rend())), true}};
    a.add("limb", 0, limb, {0.0, 0.0});
    a.add("string", 1, line({outer.front(), outer.back()}), {}).stroke = 0.008;
    // At mid height the limb lies between x = 0.16 and 0.2, so the grip, from 0.16 to 0.22, wraps
    // it there.
    a.add("grip", 2, solid(rounded_rect(0.06, 0.12, 0.02)), {0.19, 0.0});
}

void dagger_weapon(Asset& a) {
    // The origin is where blade and guard meet: the blade rises to 0.36 and the handle hangs below
    // to -0.135.
    a.add("blade", 0, solid({{-0.03, 0.0}, {0.03, 0.0}, {0.02, 0.3}, {0.0, 0.36}, {-0.02, 0.3}}), {0.0, 0.0});
    a.add("guard", 1, solid(rounded_rect(0.14, 0.03, 0.01)), {0.0, 0.0});
    a.add("handle", 1, solid(rounded_rect(0.04, 0.12, 0.015)), {0.0, -0.075});
}

void fist(Asset& a) {
    // A clenched fist seen from the front: four curled fingers over the palm, the thumb across them.
    a.add("palm", 0, solid(rounded_rect(0.24, 0.2, 0.06)), {0.0, -0.03});
    // Starts empty and gathers the fingers into one component. They are 0.065 wide and 0.067
    // apart, centred on -0.1, -0.033, 0.034 and 0.101, so a thin gap of 0.002 parts them.
    Shape fingers;
    for (int i = 0; i < 4; ++i)
        fingers = fingers + solid(rounded_rect(0.065, 0.1, 0.03, {-0.1 + 0.067 * i, 0.0}));
    a.add("fingers", 1, fingers, {0.0, 0.08});
    a.add("thumb", 2, solid(rounded_rect(0.17, 0.06, 0.03)), {-0.02, 0.01}).rotation = 0.15;
}

void needle(Asset& a) {
    a.add("needle", 0, solid({{-0.25, -0.012}, {0.2, -0.008}, {0.28, 0.0}, {0.2, 0.008}, {-0.25, 0.012}}),
          {});
    // A closed line with a half height of 0.006, small enough to stay inside the needle, which is
    // about 0.012 to each side there.
    a.add("eye", 1, line(ellipse(0.025, 0.006, 8, {-0.21, 0.0}), true), {}).stroke = 0.005;
}

void stone(Asset& a) {
    // Sixteen points do not divide evenly among three lobes, and the phase turns the bumps off the
    // axes, so the outline looks uneven; the scaling then makes the stone wider than it is high.
    a.add("stone", 0, solid(scaled(lobed(0.14, 0.025, 3, 16, 0.4), 1.2, 0.9)), {});
    // A crack runs in from the rim and forks once; a facet line on the other side gives the stone bulk.
    a.add("crack", 1,
          line({{0.15, 0.045}, {0.09, 0.025}, {0.065, -0.01}, {0.02, -0.015}, {-0.01, -0.045}}) +
              line({{0.065, -0.01}, {0.045, -0.045}}),
          {}, "stone")
        .stroke = 0.01;
    a.add("facet", 1, line(arc({0.02, -0.02}, 0.11, 0.09, 2.2, 2.9, 6)), {}, "stone").stroke = 0.008;
}

void throwing_knife(Asset& a) {
    a.add("blade", 0, solid({{0.0, -0.025}, {0.26, 0.0}, {0.0, 0.025}}), {0.0, 0.0});
    a.add("handle", 1, solid(rounded_rect(0.12, 0.035, 0.015)), {-0.06, 0.0});
    // Centred 0.02 beyond the handle's end at -0.12 with a radius of 0.03, so ring and handle
    // overlap.
    a.add("ring", 1, ring(0.03, 0.03, 0.012, 12), {-0.14, 0.0}).stroke = 0.006;
}

void throwing_star(Asset& a) {
    a.add("blades", 0, solid(star(0.18, 0.05, 4)), {});
    a.add("hub", 1, ring(0.035, 0.035, 0.015, 12), {}).stroke = 0.006;
}

// --- symbols --------------------------------------------------------------------------------------

void heart(Asset& a) {
    a.add("heart", 0, solid(heart_outline(0.13)), {});
    a.add("shine", 1, line(arc({}, 0.05, 0.04, 1.9, 2.9, 5)), {-0.01, 0.0}, "heart").stroke = 0.01;
}

void orb(Asset& a) {
    a.add("orb", 0, solid(ellipse(0.13, 0.13, 28)), {});
    // Glow and shine have no outline, so they read as light on the orb and not as separate parts.
    a.add("glow", 1, solid(ellipse(0.08, 0.08, 20)), {0.0, 0.0}, "orb").outline = false;
    a.add("shine", 2, solid(ellipse(0.03, 0.02, 10)), {-0.05, 0.06}, "orb").outline = false;
}

void plus(Asset& a) {
    a.add("plus", 0,
          solid(rounded({{-0.04, -0.13},
                         {0.04, -0.13},
                         {0.04, -0.04},
                         {0.13, -0.04},
                         {0.13, 0.04},
                         {0.04, 0.04},
                         {0.04, 0.13},
                         {-0.04, 0.13},
                         {-0.04, 0.04},
                         {-0.13, 0.04},
                         {-0.13, -0.04},
                         {-0.04, -0.04}},
                        0.01, 1)),
          {});
}

void snow(Asset& a) {
    a.add("flake", 0, solid(star(0.26, 0.06, 6)), {});
    Shape twigs;
    for (int i = 0; i < 6; ++i) {
        // The small V points inwards, with its corner at 0.17 and its arms at 0.22 from the
        // centre. Turning it by 60 degrees for each i puts one on every arm of the flake, since
        // the six tips of the star also start straight up and lie 60 degrees apart.
        const Poly twig = rotated({{-0.045, 0.22}, {0.0, 0.17}, {0.045, 0.22}}, kPi / 3.0 * i);
        twigs = twigs + line(twig);
    }
    a.add("twigs", 1, twigs, {});
    a.add("core", 1, solid(ellipse(0.05, 0.05, 6)), {});
}

void star_symbol(Asset& a) { a.add("star", 0, solid(star(0.16, 0.07, 5)), {}); }

}  // namespace

// A Drawing takes only the asset, so each totem is wrapped in a lambda that supplies its emblem. A
// catalog key missing from every family makes draw() throw.
std::map<std::string, Drawing> object_drawings() {
    return {
        {"tree", tree},
        {"ankh", ankh},
        {"box", box},
        {"card", card},
        {"cloud", cloud},
        {"coin", coin},
        {"lightning_bolt", lightning_bolt},
        {"totem_of_life", [](Asset& a) { totem(a, solid(heart_outline(0.1))); }},
        {"totem_of_mana",
         [](Asset& a) {
             totem(a, solid(rounded({{0.0, -0.13}, {0.09, 0.0}, {0.0, 0.13}, {-0.09, 0.0}}, 0.01)));
         }},
        {"totem_of_time",
         [](Asset& a) {
             // An hourglass: two wide ends and a waist only 0.03 across, with the points in order
             // around the outline.
             totem(a, solid({{-0.09, -0.12},
                             {0.09, -0.12},
                             {0.015, 0.0},
                             {0.09, 0.12},
                             {-0.09, 0.12},
                             {-0.015, 0.0}}));
         }},
        {"antidote", antidote},
        {"bandage", bandage},
        {"bell", bell},
        {"cream", cream},
        {"potion", potion},
        {"vial", vial},
        {"waterpot", waterpot},
        {"hammer", hammer},
        {"arrow", arrow},
        {"bomb", bomb},
        {"bow", bow_weapon},
        {"dagger", dagger_weapon},
        {"fist", fist},
        {"needle", needle},
        {"stone", stone},
        {"throwing_knife", throwing_knife},
        {"throwing_star", throwing_star},
        {"heart", heart},
        {"orb", orb},
        {"plus", plus},
        {"snow", snow},
        {"star", star_symbol},
    };
}

}  // namespace content_gen
