// The fighters: the two hammer wielders, the warrior, the rogues, the monk, the archers and the glaive
// wielders. Figures face right; the feet stand on y = 0.
#include <cmath>
#include <numbers>

#include "fighters.hpp"
#include "figures.hpp"

namespace content_gen {

namespace {

using namespace figure;
// Draws each fighter by adding named components to the asset it is given, and finishes by marking
// body and head as hurt regions. The usual body parts come from the figure helpers, while the
// glaive, dagger and bow have helpers here because two figures share each. A part that names a
// parent is placed in that parent's frame, and the parent may be added later, as the cloaks behind
// the bodies show. Higher z lies in front; among equal z the order of the calls counts, and it
// also decides which shade a part gets, so reordering calls can recolour a figure.
constexpr double kPi = std::numbers::pi;

// The hand that holds the hammer, in the asset frame; the hammer's primary grip lands on it.
constexpr V2 kHammerHand{0.33, 0.36};

// A glaive held upright beside the figure: a long shaft with a curved blade on top.
void glaive(Asset& a, int z) {
    // The shaft is 1.05 long and centred on 0.55, so it runs from 0.025 to 1.075 above the feet.
    // Its x of 0.27 lies within the right hand of both figures that carry it, whose hands are
    // centred on 0.25 and 0.26.
    a.add("glaive", z, solid(rounded_rect(0.035, 1.05, 0.01)), {0.27, 0.55});
    const Poly blade = rounded({{-0.03, 0.0}, {0.04, 0.0}, {0.09, 0.12}, {0.03, 0.3}, {-0.03, 0.16}}, 0.02);
    // Placed in the shaft's frame at 0.5, which is 1.05 above the feet; the base thus overlaps the
    // last 0.025 of the shaft and leaves no gap.
    a.add("glaive_blade", z + 1, solid(blade), {0.0, 0.5}, "glaive");
}

void dagger(Asset& a, int z, V2 at) {
    const Poly blade = {{-0.018, 0.0}, {0.018, 0.0}, {0.012, 0.16}, {0.0, 0.2}, {-0.012, 0.16}};
    // Handle, blade and guard form one component, so they turn together about the origin, where
    // the guard meets the blade. The negative angle leans the tip to the right.
    const Shape knife = solid(rounded_rect(0.025, 0.08, 0.008, {0.0, -0.05})) + solid(blade) +
                        solid(rounded_rect(0.08, 0.022, 0.008, {0.0, -0.005}));
    a.add("dagger", z, knife, at, "body").rotation = -0.6;
}

void bow(Asset& a, int z, V2 at) {
    const Poly limb = arc({-0.05, 0.0}, 0.12, 0.32, -1.35, 1.35, 12);
    // The string joins the first and last points of the limb itself, so it still meets the ends if
    // the arc is changed.
    a.add("bow", z, line(limb) + line({limb.front(), limb.back()}), at, "body").stroke = 0.016;
}

void hammerer(Asset& a) {
    a.add("cloak", 0, solid(robe(0.35, 0.22, 0.56, 0.05)), {0.0, 0.0}, "body");
    feet(a, 1, 0.13, 0.1);
    // This body is only 0.46 tall, so it is centred on 0.29 instead of the standard 0.30, which
    // puts its hem at 0.06.
    body(a, robe(0.31, 0.25, 0.46, 0.09), 1).position = {0.0, 0.29};
    // The spread and height are the coordinates of the weapon socket set below, so the right hand
    // is centred exactly where the hammer's grip lands. Change them only through kHammerHand.
    hands(a, 2, kHammerHand.x, kHammerHand.y, 0.06);
    a.add("belt", 2, solid(rounded_rect(0.52, 0.06, 0.02)), {0.0, -0.04}, "body");
    head(a, 0.19, 2, {0.0, 0.44});
    a.add("beard", 3,
          solid(rounded({{-0.15, -0.02}, {0.15, -0.02}, {0.1, -0.2}, {0.0, -0.26}, {-0.1, -0.2}}, 0.05)),
          {0.02, -0.06}, "head");
    eyes(a, 3, 0.036, 0.042, 0.068, 0.035);
    // The cap's arc runs over the top from right to left, so the closing points must go from left
    // to right; the other way round the outline would cross itself.
    const Poly helmet = joined(cap(0.205, 0.12), {{-0.16, 0.02}, {0.16, 0.02}});
    a.add("hat", 4, solid(helmet), {0.0, 0.06}, "head");
    a.frame("weapon_socket_primary", kHammerHand);
    regions(a, {"body", "head"});
}

void hammera(Asset& a) {
    // Where the hammerer is a broad block under a long cloak, she is slim-waisted in a flared dress
    // with a short shoulder cape, her braids hanging to the waist.
    a.add("cloak", 0, solid(robe(0.27, 0.2, 0.26, 0.06)), {0.0, 0.1}, "body");
    const Poly braid = rotated(leaf(0.34, 0.05), -1.75);
    // Each braid is mirrored before it is moved, because mirroring flips about x = 0 and would
    // flip the offset too. The turn of -1.75 goes slightly past straight down, so the tips lean
    // inwards.
    a.add("braids", 1, solid(moved(braid, {0.13, -0.05})) + solid(moved(mirrored_x(braid), {-0.13, -0.05})),
          {}, "head");
    feet(a, 1, 0.1, 0.075);
    body(a, robe(0.33, 0.14, 0.46, 0.08), 1).position = {0.0, 0.29};
    // The body's lower edge is at -0.23 in its own frame and the hem spans -0.235 to -0.165, so it
    // covers that edge.
    a.add("skirt_hem", 2, solid(robe(0.34, 0.3, 0.07, 0.03)), {0.0, -0.2}, "body");
    head(a, 0.17, 2, {0.0, 0.43});
    hands(a, 2, kHammerHand.x, kHammerHand.y, 0.05);
    a.add("belt", 2, solid(rounded_rect(0.3, 0.045, 0.02)), {0.0, 0.02}, "body");
    eyes(a, 3, 0.034, 0.046, 0.064, -0.01);
    a.add("hat", 4, solid(joined(cap(0.185, 0.05), {{-0.165, 0.03}, {0.165, 0.03}})), {0.0, 0.05}, "head");
    const Poly wing = rotated(leaf(0.16, 0.05, -0.02), 0.55);
    a.add("hat_wings", 3, solid(moved(wing, {0.165, 0.12})) + solid(moved(mirrored_x(wing), {-0.165, 0.12})),
          {}, "head");
    a.frame("weapon_socket_primary", kHammerHand);
    regions(a, {"body", "head"});
}

void warrior(Asset& a) {
    // The left and right halves of each pair (shoulder spikes, horns, shoulder plates) are drawn seven
    // fills apart, so the name colour's shade pattern gives both halves one shade.
    const Poly blade = {{-0.035, 0.06}, {0.035, 0.06}, {0.03, 0.44}, {0.0, 0.52}, {-0.03, 0.44}};
    // The origin lies inside the grip, which spans -0.055 to 0.045. Placed at -0.27 on a body 0.30
    // above the feet, it coincides with the centre of the left hand, and the rotation pivots
    // there.
    const Shape sword = solid(rounded_rect(0.036, 0.1, 0.012, {0.0, -0.005})) +
                        solid(ellipse(0.03, 0.03, 10, {0.0, -0.075})) + solid(blade) +
                        solid(rounded_rect(0.2, 0.036, 0.014, {0.0, 0.055}));
    a.add("sword", 0, sword, {-0.27, 0.0}, "body").rotation = 0.2;
    feet(a, 0, 0.12, 0.095);
    const Poly spike = {{-0.035, 0.0}, {0.035, 0.0}, {0.0, 0.12}};
    const Poly horn_shape = horn({-0.19, 0.02}, {-0.13, 0.1}, {-0.33, 0.08}, {-0.3, 0.3});
    // side is -1 or 1 and flips both the offset and the lean, so the spikes tilt outwards on
    // either side. The z values are passed in because the two halves lie in different layers.
    const auto side_parts = [&](double side, int spike_z, int horn_z) {
        const std::string s = side < 0 ? "left" : "right";
        a.add("thorn_side_" + s, spike_z, solid(spike), {0.25 * side, 0.26}, "body").rotation = -0.5 * side;
        a.add("thorn_" + s, horn_z, solid(side < 0 ? horn_shape : mirrored_x(horn_shape)), {}, "head");
    };
    const auto shoulder = [&](double side, int z) {
        a.add(std::string("body_side_") + (side < 0 ? "left" : "right"), z, solid(ellipse(0.11, 0.085, 16)),
              {0.2 * side, 0.2}, "body");
    };
    // Sorted by z and then by call, the left spike is followed by the left horn, body, left
    // shoulder, hands, head and chest, and the right spike comes seventh after it. The horns and
    // the shoulders keep the same distance, so a part added or removed between them breaks the
    // match.
    side_parts(-1.0, 1, 1);
    body(a, robe(0.27, 0.24, 0.5, 0.06), 1);
    shoulder(-1.0, 2);
    hands(a, 2, 0.27, 0.3, 0.055);
    head(a, 0.175, 2, {0.0, 0.42});
    a.add("chest", 2,
          solid(rounded({{-0.08, 0.1}, {0.08, 0.1}, {0.06, -0.04}, {0.0, -0.08}, {-0.06, -0.04}}, 0.02)),
          {0.0, 0.06}, "body");
    side_parts(1.0, 2, 2);
    a.add("belt", 2, solid(rounded_rect(0.42, 0.055, 0.02)), {0.0, -0.1}, "body");
    shoulder(1.0, 3);
    eyes(a, 3, 0.034, 0.04, 0.064, -0.03);
    a.add("forehead", 4, solid(joined(cap(0.19, 0.1), {{-0.17, 0.0}, {0.0, -0.05}, {0.17, 0.0}})),
          {0.0, 0.03}, "head");
    regions(a, {"body", "head"});
}

void rogue(Asset& a) {
    // The fastest character is the lightest: a narrow body and a small head under a close hat, lighter
    // than every other character (the generator checks it).
    feet(a, 0);
    // A leaf points along +x; half a turn plus 0.5 sends it backwards and down, away from the side
    // the figure faces.
    a.add("hat_tip", 0, solid(leaf(0.26, 0.06, 0.04)), {-0.14, 0.06}, "head").rotation = kPi + 0.5;
    body(a, robe(0.18, 0.17, 0.5), 1);
    hands(a, 2, 0.21, 0.3);
    a.add("arm_line", 2, line(bezier({-0.12, 0.12}, {0.02, 0.0}, {0.13, -0.08}, 8)), {}, "body");
    a.add("belt", 2, solid(rounded({{-0.18, -0.12}, {0.18, -0.09}, {0.18, -0.04}, {-0.18, -0.07}}, 0.015)),
          {}, "body");
    head(a, 0.16, 2, {0.0, 0.49});
    a.add("mask", 3, solid(rounded_rect(0.31, 0.085, 0.04)), {0.02, -0.005}, "head");
    eyes(a, 4, 0.03, 0.028, 0.062, 0.0, 0.028);
    a.add("eyebrow_left", 4, line({{-0.1, 0.07}, {-0.03, 0.05}}), {}, "head").stroke = 0.014;
    a.add("eyebrow_right", 4, line({{0.06, 0.05}, {0.13, 0.07}}), {}, "head").stroke = 0.014;
    a.add("hat", 4, solid(cap(0.17, -0.3)), {0.0, 0.0}, "head");
    dagger(a, 3, {0.19, 0.0});
    regions(a, {"body", "head"});
}

void rogua(Asset& a) {
    feet(a, 0);
    // The hood is split in two layers: this back part lies behind the head, and hood_peak lies in
    // front of it, so the face shows between them.
    a.add("hood", 0, solid(ellipse(0.22, 0.24, 24)), {0.0, 0.48}, "body");
    a.add("plait", 0, solid(leaf(0.38, 0.045, -0.04)), {-0.12, 0.38}, "body").rotation = -1.9;
    body(a, robe(0.29, 0.11, 0.5, 0.05), 1);
    hands(a, 2, 0.21, 0.3);
    head(a, 0.16, 2, {0.0, 0.49});
    a.add("scarf", 2, solid(robe(0.16, 0.13, 0.08, 0.03)), {0.0, 0.22}, "body");
    a.add("mask", 3, solid(rounded_rect(0.31, 0.085, 0.04)), {0.02, 0.0}, "head");
    eyes(a, 4, 0.03, 0.032, 0.06, 0.0, 0.026);
    Poly peak = arc({}, 0.2, 0.2, -0.1, kPi + 0.1, 14);
    // These points arch upwards in the middle, which leaves the opening for the face above the
    // eyes and the mask.
    peak = joined(peak, {{-0.15, 0.06}, {0.0, 0.1}, {0.15, 0.06}});
    a.add("hood_peak", 4, solid(peak), {0.0, 0.02}, "head");
    dagger(a, 3, {-0.22, 0.0});
    regions(a, {"body", "head"});
}

void monk(Asset& a) {
    feet(a, 0);
    body(a, robe(0.27, 0.17, 0.5), 1);
    hands(a, 2, 0.21, 0.32);
    head(a, 0.195, 2);
    a.add("sash", 2, solid(rounded({{-0.19, -0.05}, {0.19, 0.02}, {0.19, 0.07}, {-0.19, 0.0}}, 0.01)),
          {0.0, 0.0}, "body");
    a.add("forehead", 3, solid(ellipse(0.12, 0.05, 16)), {0.02, 0.1}, "head");
    eyes(a, 3, 0.032, 0.036, 0.064, -0.03);
    // The upper arc is followed by a flatter one taken in the opposite direction, which closes the
    // brow into a thin crescent.
    const Poly brow =
        joined(arc({}, 0.045, 0.02, 0.3, kPi - 0.3, 6), arc({}, 0.04, 0.008, kPi - 0.3, 0.3, 6));
    // The six dots sit between the brows in drawing order, which gives both brows one shade.
    a.add("eyebrow_left", 4, solid(brow), {-0.04, 0.025}, "head");
    for (int i = 0; i < 6; ++i) {
        // i % 3 is the column and the integer division i / 3 the row, giving x of -0.03, 0.02 and
        // 0.07 and y of 0.08 and 0.105. For i = 4 the dot sits at (0.02, 0.105).
        const V2 at{-0.05 + 0.05 * (i % 3) + 0.02, 0.09 + 0.025 * (i / 3) - 0.01};
        a.add("forehead_dot0" + std::to_string(i + 1), 4, solid(ellipse(0.009, 0.009, 8)), at, "head")
            .outline = false;
    }
    // The brows at -0.04 and 0.09 are centred on 0.025, the default sideways shift of the eyes.
    a.add("eyebrow_right", 4, solid(brow), {0.09, 0.025}, "head");
    regions(a, {"body", "head"});
}

void archerf(Asset& a) {
    a.add("quiver", 0, solid(rounded_rect(0.09, 0.36, 0.03)), {-0.17, 0.12}, "body").rotation = -0.35;
    feet(a, 0, 0.09, 0.075);
    body(a, robe(0.24, 0.14, 0.5), 1);
    hands(a, 2, 0.22, 0.32);
    for (int i = 0; i < 3; ++i) {
        // Each lock starts 0.05 lower and turns 0.25 further than the one before, so the three fan
        // out behind the head.
        a.add("head_tip0" + std::to_string(i + 1), 1, solid(leaf(0.2, 0.045, 0.02)), {-0.15, 0.04 - 0.05 * i},
              "head")
            .rotation = kPi + 0.35 + 0.25 * i;
    }
    head(a, 0.165, 2);
    // Added after the head but with a lower z, so it still lies behind it.
    a.add("bun", 1, solid(ellipse(0.075, 0.07, 16)), {-0.09, 0.15}, "head");
    a.add("forehead", 3, solid(joined(cap(0.175, -0.15), {{-0.05, 0.08}, {0.02, 0.05}, {0.1, 0.08}})), {},
          "head");
    eyes(a, 3, 0.034, 0.044, 0.06, -0.01);
    bow(a, 3, {0.26, 0.05});
    regions(a, {"body", "head"});
}

void archerm(Asset& a) {
    a.add("quiver", 0, solid(rounded_rect(0.09, 0.38, 0.03)), {-0.18, 0.13}, "body").rotation = -0.35;
    feet(a, 0, 0.12, 0.095);
    body(a, robe(0.23, 0.22, 0.5, 0.05), 1);
    a.add("belt", 2, solid(rounded_rect(0.44, 0.05, 0.02)), {0.0, -0.06}, "body");
    hands(a, 2, 0.24, 0.32);
    head(a, 0.17, 2);
    a.add("beard", 3,
          solid(rounded({{-0.13, 0.0}, {0.15, 0.0}, {0.11, -0.1}, {0.03, -0.15}, {-0.07, -0.11}}, 0.04)),
          {0.01, -0.07}, "head");
    eyes(a, 3, 0.034, 0.042, 0.062, 0.0);
    const Poly cap_shape = rounded({{-0.2, 0.0}, {0.2, 0.0}, {0.12, 0.1}, {-0.26, 0.16}}, 0.03);
    a.add("hat", 4, solid(cap_shape), {0.0, 0.09}, "head");
    // The feather hangs on the hat, which hangs on the head and so on the body; moving any of
    // these carries it along.
    a.add("hat_feather", 3, solid(leaf(0.24, 0.035, 0.03)), {-0.05, 0.12}, "hat").rotation = 2.3;
    bow(a, 3, {0.26, 0.05});
    regions(a, {"body", "head"});
}

void glavia(Asset& a) {
    feet(a, 0);
    a.add("head_tip", 0, solid(leaf(0.32, 0.06, -0.05)), {-0.1, 0.1}, "head").rotation = kPi + 0.7;
    body(a, robe(0.28, 0.11, 0.5, 0.06), 1);
    hands(a, 2, 0.25, 0.36);
    a.add("belly", 2, solid(rounded_rect(0.24, 0.06, 0.02)), {0.0, 0.02}, "body");
    head(a, 0.165, 2);
    eyes(a, 3, 0.033, 0.045, 0.06, -0.02);
    for (const double side : {-1.0, 1.0}) {
        const std::string s = side < 0 ? "left" : "right";
        const double x = (side < 0 ? -0.06 : 0.06) + 0.025;
        for (int i = 0; i < 3; ++i) {
            // The angle is counted from straight up and opens outwards: for the left eye it runs
            // from 0.55 to 1.25 past vertical, and the right eye mirrors it. The lashes start at
            // radii 0.038 and 0.048, just outside the eye's 0.033 and 0.045, around the eye's own
            // centre. The spread, height and radii given to eyes() above are repeated here by
            // hand, so change both together.
            const double t = (0.55 + 0.35 * i) * (side < 0 ? 1.0 : -1.0) + kPi * 0.5;
            const V2 from{x + 0.038 * std::cos(t), -0.02 + 0.048 * std::sin(t)};
            const V2 to{x + 0.075 * std::cos(t), -0.02 + 0.08 * std::sin(t)};
            a.add("eyelash_" + s + "0" + std::to_string(i + 1), 4, line({from, to}), {}, "head").stroke =
                0.01;
        }
    }
    a.add("circlet", 3, solid(cap(0.172, -0.5)), {0.0, 0.0}, "head");
    glaive(a, 3);
    regions(a, {"body", "head"});
}

void glavier(Asset& a) {
    a.add("mantle", 0, solid(robe(0.31, 0.27, 0.2, 0.05)), {0.0, 0.15}, "body");
    feet(a, 0, 0.12, 0.095);
    body(a, robe(0.24, 0.23, 0.5, 0.06), 1);
    hands(a, 2, 0.26, 0.36);
    a.add("belly", 2, solid(rounded_rect(0.36, 0.07, 0.02)), {0.0, -0.04}, "body");
    head(a, 0.175, 2);
    eyes(a, 3, 0.034, 0.04, 0.064, -0.03);
    a.add("helmet", 4, solid(joined(cap(0.19, 0.05), {{-0.17, 0.02}, {0.17, 0.02}})), {0.0, 0.04}, "head");
    a.add("head_tip", 5, solid(leaf(0.22, 0.05, 0.05)), {0.0, 0.21}, "head").rotation = 1.9;
    glaive(a, 3);
    regions(a, {"body", "head"});
}

}  // namespace

// The keys must match those in the catalog, because draw() throws for a row whose key is in no
// family.
std::map<std::string, Drawing> fighter_drawings() {
    return {{"hammerer", hammerer}, {"hammera", hammera}, {"warrior", warrior}, {"rogue", rogue},
            {"rogua", rogua},       {"monk", monk},       {"archerf", archerf}, {"archerm", archerm},
            {"glavia", glavia},     {"glavier", glavier}};
}

}  // namespace content_gen
