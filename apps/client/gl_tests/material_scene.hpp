// The renderer's own GL scene (a real window under Xvfb, one camera whose world units are window pixels,
// world (0, 0) in the middle, +y up), with reads by world point for the client's material tests.
#pragma once

#include "../../../engine/render/gl_tests/gl_fixture.hpp"

#include <cstdlib>

namespace material_gl_test {

using render_gl_test::Pixel;

struct MaterialScene : render_gl_test::GlScene {
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
        GlScene::SetUp();
    }
    // The pixel under world point (x, y).
    static Pixel at(const engine::CapturedImage& image, float x, float y) {
        return px(image, static_cast<std::uint32_t>(x + W / 2.0f), static_cast<std::uint32_t>(H / 2.0f - y));
    }
};

// Each channel within `tolerance` of the expected value.
inline ::testing::AssertionResult near_pixel(const Pixel& got, const Pixel& want, int tolerance) {
    for (std::size_t i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << ") vs ("
                   << want[0] << ", " << want[1] << ", " << want[2] << ", " << want[3] << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace material_gl_test
