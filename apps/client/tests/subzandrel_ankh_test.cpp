// Ankh visuals and character map icons: the Overworld icon and the paper drawing with its halo, one build
// per Ankh even when it fails or moves, the error lines, and the span of a character's icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "subzandrel_support.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/subzandrel/ankh_visuals.hpp"

namespace {

using namespace subzandrel_test;
using zandrel_client::subzandrel::CharacterIcon;
using zandrel_client::subzandrel::RenderedAnkh;
using zandrel_client::tessary::CharacterAssetLibrary;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::subworld::Ankh;
using zandrel_world_data::subworld::SubworldId;

// An Ankh prop of a unit square, outlined or not; none at all when `present` is false.
CharacterAssetLibrary library_with_ankh(bool present, bool outlined, bool drawable = true) {
    CharacterAssetLibrary library;
    if (!present) return library;
    auto part = tessary_fixtures::component("body", 0, drawable);
    if (outlined) part.contour_stroke_mesh = tessary_fixtures::square_outline();
    library.content.prop_manifests.emplace("ankh", tessary_fixtures::manifest("ankh", {part}));
    return library;
}

// Every log line written while it lives.
struct LogCapture {
    std::vector<engine::log::Record> records;
    // The sink that was active before is kept so that the destructor can put it back; the sink is
    // global, and a later test must not write into a dead object.
    engine::log::Sink previous;
    LogCapture() {
        // The lambda holds this, so the capture has to stay at one address for as long as its sink
        // is installed.
        previous = engine::log::set_sink([this](const engine::log::Record& r) { records.push_back(r); });
    }
    ~LogCapture() { engine::log::set_sink(previous); }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& r : records)
            if (r.level == engine::log::Level::Error) {
                std::string line = r.target + ": " + r.message;
                // Only field names are appended, not their values, so an expected line such as
                // "cannot build the Ankh error" ends with the name of the field "error".
                for (const auto& f : r.fields) line += " " + f.name;
                out.push_back(line);
            }
        return out;
    }
};

struct SubzandrelAnkhs : ::testing::Test {
    // Empty until use() is called, so each test calls use() before it spawns or updates anything.
    std::unique_ptr<engine::App> app;
    // A fresh application whose library holds this content.
    void use(CharacterAssetLibrary library) {
        // Replacing the application drops the entities, meshes and materials of the previous case,
        // so each case starts from an empty world.
        app = std::make_unique<engine::App>();
        app->init_resource<engine::AssetStore<engine::Mesh>>();
        app->init_resource<engine::AssetStore<engine::ColourMaterial>>();
        app->insert_resource(std::move(library));
        // This is the one system registered here, so whatever an Ankh gains during frame() comes
        // from it.
        app->add_systems(engine::Update, engine::system<zandrel_client::subzandrel::render_new_ankhs>());
    }
    engine::World& world() { return app->world(); }
    void frame() { app->update_by(kFrame); }
    // Spawned without a Transform: the system under test has to derive one from the WorldPosition.
    engine::Entity ankh(std::uint8_t subworld, float x, float y) {
        return world().spawn_with(Ankh{7}, SubworldId{subworld}, WorldPosition{x, y});
    }
    std::vector<engine::Entity> children(engine::Entity e) {
        // An entity that never got a child has no Children component, which reads as an empty
        // list. The list is returned as a copy, so it stays valid when later frames change the
        // world.
        const auto* c = world().get<engine::Children>(e);
        return c != nullptr ? c->entities : std::vector<engine::Entity>{};
    }
    // Column 3 of the matrix is the translation. Reading the world transform adds the Ankh's own
    // depth to the child's, so the checks hold for what is finally drawn.
    float world_z(engine::Entity e) { return engine::world_transform(world(), e).value()[3].z; }
    // Dereferences without checks, so the entity must carry a Mesh2d whose handle is still in the
    // store.
    const engine::Mesh& mesh(engine::Entity e) {
        return *world().resource<engine::AssetStore<engine::Mesh>>()->get(
            world().get<engine::Mesh2d>(e)->mesh);
    }
    float span_x(engine::Entity e) {
        const auto b = mesh(e).bounds().value();
        return b.max.x - b.min.x;
    }
};

TEST_F(SubzandrelAnkhs, OverworldIconAndPaperDrawingWithHalo) {
    use(library_with_ankh(true, true));
    const engine::Entity overworld = ankh(1, 3.0f, 4.0f);
    // Subworld 4 selects the paper drawing on layer 0, while subworld 1 above gets the icon on
    // layer 1.
    const engine::Entity arena = ankh(4, -260.0f, 5.0f);
    frame();

    ASSERT_EQ(children(overworld).size(), 1u);
    const engine::Entity icon = children(overworld)[0];
    EXPECT_EQ(*world().get<engine::LayerMask>(icon), engine::LayerMask::of({1}));
    EXPECT_FLOAT_EQ(world_z(icon), -5.0f);
    // The Ankh at (3, 4) takes its position from its WorldPosition and the depth -5 from the
    // system.
    EXPECT_EQ(world().get<engine::Transform>(overworld)->translation, (glm::vec3{3.0f, 4.0f, -5.0f}));

    const auto parts = children(arena);
    ASSERT_EQ(parts.size(), 3u);
    // The children are expected in drawing order: halo at the back, fill 0.01 in front of it,
    // contour another 0.01 in front. Without these steps the flat parts would share one depth.
    const float depths[] = {-5.0f, -4.99f, -4.98f};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_FLOAT_EQ(world_z(parts[i]), depths[i]) << i;
        EXPECT_EQ(world().get<engine::LayerMask>(parts[i])->bits, engine::LayerMask::of({0}).bits);
    }
    // The unit square is fitted to 0.86, and the halo is the same shape enlarged by 1.09: 0.86 *
    // 1.09 = 0.9374.
    EXPECT_NEAR(span_x(parts[0]), 0.9374f, 1e-5f) << "halo";
    EXPECT_NEAR(span_x(parts[1]), 0.86f, 1e-5f) << "fill";
    const auto material = [&](engine::Entity e) {
        // Handles are compared, not colours, so equality means that both parts share one stored
        // material.
        return world().get<engine::ColourMaterial2d>(e)->material;
    };
    EXPECT_TRUE(material(parts[0]) == material(parts[2])) << "the halo is drawn in the contour's blue";
    EXPECT_FALSE(material(parts[0]) == material(parts[1]));

    // A second paper Ankh shares the pair of materials.
    const engine::Entity second = ankh(4, -520.0f, 0.0f);
    frame();
    ASSERT_EQ(children(second).size(), 3u);
    EXPECT_TRUE(material(children(second)[1]) == material(parts[1]));
}

TEST_F(SubzandrelAnkhs, PaperAnkhWithoutOutlineHasHaloAndFillOnly) {
    use(library_with_ankh(true, false));
    const engine::Entity arena = ankh(4, 0.0f, 0.0f);
    frame();
    const auto parts = children(arena);
    // The missing contour drops the last part only; the fill stays second and keeps its depth of
    // -4.99.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_FLOAT_EQ(world_z(parts[1]), -4.99f);
}

// Each row builds two Ankhs, moves one and runs more frames. The marker has to be set whatever the
// result, because an Ankh without it would be tried again and would log again every frame.
TEST_F(SubzandrelAnkhs, BuiltOnceEvenWhenMissingFailingOrMoved) {
    struct Case {
        const char* name;
        CharacterAssetLibrary library;
        std::uint8_t subworld;
        // Children expected under each Ankh, not under both together.
        std::size_t children;
        // Lines expected from each Ankh; the check below repeats them for the second one.
        std::vector<std::string> errors;
    };
    const std::string target = "zandrel_client::subzandrel: ";
    // Not const, because each row's library is moved into the application. The two undrawable rows
    // differ in text since the Overworld icon and the paper drawing are built along separate
    // paths; the arena line matches what prop_icon logs.
    Case cases[] = {
        {"no ankh prop, Overworld", library_with_ankh(false, false), 1, 0, {}},
        {"no ankh prop, arena", library_with_ankh(false, false), 4, 0, {}},
        {"nothing drawable, Overworld",
         library_with_ankh(true, false, false),
         1,
         0,
         {target + "cannot build the Ankh error"}},
        {"nothing drawable, arena",
         library_with_ankh(true, false, false),
         4,
         0,
         {target + "cannot build a tile icon asset_key error"}},
        {"moved", library_with_ankh(true, true), 1, 1, {}},
    };
    for (Case& c : cases) {
        use(std::move(c.library));
        // Created anew in each pass, so lines of one case cannot leak into the next.
        LogCapture logs;
        const engine::Entity a = ankh(c.subworld, 1.0f, 2.0f);
        const engine::Entity b = ankh(c.subworld, 8.0f, 9.0f);
        frame();
        // Replaces the position after the Ankh was built. The transform checked below must still
        // be (1, 2, -5), since a rendered Ankh is not visited again.
        world().insert(a, WorldPosition{50.0f, 60.0f});
        frame();
        // Another frame after the move gives a repeated build or log line a further chance to
        // show.
        frame();
        for (const engine::Entity e : {a, b}) {
            EXPECT_TRUE(world().has<RenderedAnkh>(e)) << c.name;
            EXPECT_EQ(children(e).size(), c.children) << c.name;
        }
        EXPECT_EQ(world().get<engine::Transform>(a)->translation, (glm::vec3{1.0f, 2.0f, -5.0f})) << c.name;
        std::vector<std::string> expected;
        // Two Ankhs with one error line each give two lines; rows without errors give an empty
        // list.
        for (int i = 0; i < 2; ++i) expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(logs.errors(), expected) << c.name << ": one line per Ankh, never again";
    }
}

TEST(SubzandrelCharacterIcon, HangsUnderAHolderAndSpansItsAssetScaledInto086) {
    engine::App app;
    auto& world = app.world();
    engine::AssetStore<engine::Mesh> meshes;
    engine::AssetStore<engine::ColourMaterial> materials;
    zandrel_content::manifest::RuntimeContent content;
    auto body = tessary_fixtures::component("body", 0);
    // One unit wide and two high, so the height decides the scale: 0.86 / 2 = 0.43.
    body.mesh = tessary_fixtures::square(0.0f, 0.0f, 1.0f, 2.0f);
    // The result of from_text is dereferenced unchecked, which requires a text that parses as an
    // identifier.
    const auto tall = *zandrel_content::manifest::CharacterId::from_text("tall");
    const auto hollow = *zandrel_content::manifest::CharacterId::from_text("hollow");
    content.character_manifests.emplace(tall, tessary_fixtures::manifest("tall", {body}));
    // This character has a manifest but nothing to draw, unlike "nobody" below, which has no
    // manifest.
    content.character_manifests.emplace(
        hollow, tessary_fixtures::manifest("hollow", {tessary_fixtures::component("body", 0, false)}));
    const engine::Entity character = world.spawn_with(engine::Transform::from_xyz(10.0f, 20.0f, 0.0f));
    const engine::Entity stranger = world.spawn();
    const engine::Entity empty = world.spawn();
    LogCapture logs;
    // The calls only queue their work; nothing can be read from the world until the flush below.
    engine::Commands commands = world.commands();
    zandrel_client::subzandrel::spawn_character_icon(commands, character, tall, content, meshes, materials);
    // The second call for the same character adds another holder beside the first. CharacterIcon
    // names a single holder, and the checks below follow that one.
    zandrel_client::subzandrel::spawn_character_icon(commands, character, tall, content, meshes, materials);
    zandrel_client::subzandrel::spawn_character_icon(
        commands, stranger, *zandrel_content::manifest::CharacterId::from_text("nobody"), content, meshes,
        materials);
    zandrel_client::subzandrel::spawn_character_icon(commands, empty, hollow, content, meshes, materials);
    world.flush();

    const auto* icon = world.get<CharacterIcon>(character);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(world.get<engine::Parent>(icon->holder)->entity, character);
    EXPECT_EQ(world.get<engine::Children>(character)->entities.size(), 2u) << "one holder per call";
    const auto& parts = world.get<engine::Children>(icon->holder)->entities;
    // The body has no contour, so the fill is the holder's only child.
    ASSERT_EQ(parts.size(), 1u);
    // This depth is relative to the holder, not to the world.
    EXPECT_EQ(world.get<engine::Transform>(parts[0])->translation.z, 1.0f);
    EXPECT_EQ(*world.get<engine::LayerMask>(parts[0]), engine::LayerMask::of({1}));
    const auto bounds = meshes.get(world.get<engine::Mesh2d>(parts[0])->mesh)->bounds().value();
    // Centred on the origin and scaled by 0.43, the width of 1 spans -0.215 to 0.215 and the
    // height of 2 spans -0.43 to 0.43.
    EXPECT_NEAR(bounds.min.x, -0.215f, 1e-6f);
    EXPECT_NEAR(bounds.max.x, 0.215f, 1e-6f);
    EXPECT_NEAR(bounds.min.y, -0.43f, 1e-6f);
    EXPECT_NEAR(bounds.max.y, 0.43f, 1e-6f);
    EXPECT_FALSE(world.has<CharacterIcon>(stranger));
    EXPECT_FALSE(world.has<CharacterIcon>(empty));
    // Only the undrawable character is reported; the unknown one gets no icon and no log line.
    EXPECT_EQ(logs.errors(),
              std::vector<std::string>{
                  "zandrel_client::subzandrel: cannot build a character icon character error"});
}

}  // namespace
