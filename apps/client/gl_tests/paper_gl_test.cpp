// The paper under real drawing: fill and contour materials, stock and projection-depth, all show the grain
// tinted by their colour. The picture is also written to the test's temporary directory to look at.
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/projection/projection_depth.hpp"

#include <string>

namespace {

using material_gl_test::MaterialScene;
using material_gl_test::Pixel;
namespace paper = zandrel_client::paper;
namespace projection = zandrel_client::projection;

struct PaperDrawing : MaterialScene {
    void SetUp() override {
        MaterialScene::SetUp();
        app.add_plugins(projection::ProjectionDepthPresentationPlugin{}, paper::PaperPlugin{});
    }
    engine::AssetHandle<engine::Mesh> square(float x) {
        // Paper coordinates as the vector meshes make them: about a texel per window pixel here.
        engine::Mesh m = rect_mesh({x - 50, -50}, {x + 50, 50});
        for (std::size_t i = 0; i < m.uvs.size(); ++i)
            m.uvs[i] = glm::vec2(m.positions[i].x, m.positions[i].y) / 1254.0f;
        return store<engine::Mesh>().add(std::move(m));
    }
};

// Mean and spread of the picture in a box around world (x, y).
struct Patch {
    double mean[3] = {0, 0, 0};
    int lo = 255, hi = 0;  // of the first channel that is not blue
};
Patch patch(const engine::CapturedImage& shot, float x, float y) {
    Patch p;
    int n = 0;
    for (float dy = -30; dy <= 30; dy += 1)
        for (float dx = -30; dx <= 30; dx += 1) {
            const Pixel px = MaterialScene::at(shot, x + dx, y + dy);
            for (int c = 0; c < 3; ++c) p.mean[c] += px[c];
            p.lo = std::min(p.lo, px[1]);
            p.hi = std::max(p.hi, px[1]);
            ++n;
        }
    for (double& m : p.mean) m /= n;
    return p;
}

TEST_F(PaperDrawing, FillsAndContoursShowTheGrain) {
    world().spawn_with(engine::Mesh2d{square(-65)},
                       engine::ColourMaterial2d{store<engine::ColourMaterial>().add(paper::fill_material())});
    world().spawn_with(engine::Mesh2d{square(65)},
                       projection::ProjectionDepthMaterial2d{store<projection::ProjectionDepthMaterial>().add(
                           paper::projection_contour(0, 0, 0))});
    frame();
    const engine::CapturedImage shot = picture();
    ASSERT_TRUE(engine::save_png(shot, ::testing::TempDir() + "paper_materials.png").has_value());

    const Patch fill = patch(shot, -65, 0);
    for (const double m : fill.mean) EXPECT_NEAR(m, 247, 4);
    EXPECT_GE(fill.lo, 218);
    EXPECT_GT(fill.hi - fill.lo, 3) << "grain, not a flat white";

    // The contour blue scaled by the paper's grain: the channels keep their proportions.
    const Patch contour = patch(shot, 65, 0);
    EXPECT_NEAR(contour.mean[0], 40, 4);
    EXPECT_NEAR(contour.mean[1], 124, 5);
    EXPECT_NEAR(contour.mean[2], 224, 6);
}

}  // namespace
