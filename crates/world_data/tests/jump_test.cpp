// The view-extent arithmetic: rooms a camera radius reaches, growing it to a height, and the vision
// radius that covers it.
#include <gtest/gtest.h>

#include <cstdint>

#include "zandrel_world_data/jump.hpp"

namespace zandrel_world_data::jump {
namespace {

TEST(CameraRadius, RoomsReachedCountsTheCentreRoomAndNeverLessThanOne) {
    struct Case {
        CameraRadius radius;
        std::int32_t width, height;
        std::int32_t rooms_x, rooms_y;
    };
    const Case cases[] = {
        {{11, 6}, 23, 13, 1, 1},
        {{12, 6}, 23, 13, 2, 1},
        {{34, 19}, 23, 13, 2, 2},
        {{35, 19}, 23, 13, 3, 2},
        {{0, 0}, 23, 13, 1, 1},
        {{5, 7}, 1, 0, 6, 8},
        {{5, 7}, -4, INT32_MIN, 6, 8},
        {{0, 0}, 1, 1, 1, 1},
        {{4, 4}, 2, 2, 3, 3},
        // A radius past 32767 must not wrap its 2r + 1 span around to a small view.
        {{40000, 65535}, 1, 1, 40001, 65536},
        {{65535, 65535}, INT32_MAX, INT32_MAX, 1, 1},
    };
    for (const Case& c : cases) {
        const auto [x, y] = c.radius.rooms_reached(c.width, c.height);
        EXPECT_EQ(x, c.rooms_x) << c.radius.x << " in rooms of " << c.width;
        EXPECT_EQ(y, c.rooms_y) << c.radius.y << " in rooms of " << c.height;
    }
}

TEST(CameraRadius, GrownToYScalesTheWidthRoundingUp) {
    struct Case {
        CameraRadius radius;
        std::uint16_t target;
        CameraRadius grown;
    };
    const Case cases[] = {
        {{11, 6}, 6, {11, 6}},
        {{11, 6}, 0, {11, 6}},
        {{11, 6}, 13, {24, 13}},
        {{11, 6}, 12, {22, 12}},
        {{5, 0}, 3, {15, 3}},
        {{0, 2}, 9, {0, 9}},
        {{1, 3}, 4, {2, 4}},
        // A width past 16 bits is held at the largest radius rather than wrapped.
        {{65535, 1}, 2, {65535, 2}},
        {{40000, 1}, 3, {65535, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.radius.grown_to_y(c.target), c.grown)
            << "(" << c.radius.x << ", " << c.radius.y << ") to " << c.target;
    }
}

TEST(VisionRadius, CoveringWidensToTheCameraButNeverShrinks) {
    struct Case {
        VisionRadius vision;
        CameraRadius camera;
        VisionRadius covered;
    };
    const Case cases[] = {
        {{1, 1}, {11, 6}, {1, 1}},  {{4, 4}, {11, 6}, {4, 4}},  {{0, 0}, {11, 6}, {1, 1}},
        {{1, 1}, {35, 19}, {3, 2}}, {{2, 5}, {35, 19}, {3, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.vision.covering(c.camera, 23, 13), c.covered)
            << "(" << c.vision.x << ", " << c.vision.y << ") with (" << c.camera.x << ", " << c.camera.y
            << ")";
    }
    // One-tile rooms and the largest radius reach 65536 rooms, held at the largest u16.
    EXPECT_EQ((VisionRadius{0, 0}.covering(CameraRadius{65535, 0}, 1, 1)), (VisionRadius{65535, 1}));
}

}  // namespace
}  // namespace zandrel_world_data::jump
