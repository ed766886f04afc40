// Where the presentation's systems run: the order of every schedule, what runs on the selection screen,
// a round trip through the game, a character placed in the frame it appears, and the in-game extent set
// once per change of the view size.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "presentation_support.hpp"
#include "zandrel_client/input/input_plugin.hpp"
#include "zandrel_client/presentation/camera.hpp"
#include "zandrel_client/presentation/character_visuals.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/movement.hpp"

namespace {

using namespace presentation_test;
using zandrel_client::presentation::PresentationCamera;
using zandrel_client::presentation::RenderedCharacter;
using Names = std::vector<std::string>;

// Reduces a schedule to the wanted names in the order in which they run. {a, x, b} with {a, b}
// wanted gives {a, b}. Compared with the wanted list, the result differs if a system is missing,
// misplaced or registered twice, while systems of other parts may stand in between.
Names only(const Names& order, const Names& wanted) {
    const std::set<std::string> keep(wanted.begin(), wanted.end());
    Names out;
    for (const auto& name : order)
        if (keep.contains(name)) out.push_back(name);
    return out;
}

// The groups only make the list easier to read. Once joined they form a single order, so the order
// between groups is checked as well.
Names flat(std::initializer_list<Names> groups) {
    Names out;
    for (const Names& g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
}

const Names kPostUpdateChain{
    "sync_rendered_positions", "apply_run_motion",       "update_health_bars",
    "follow_local_character",  "configure_view_camera",  "apply_eye_gaze",
    "apply_mage_eye_charge",   "sync_mage_beam_visuals", "apply_character_status_presentation",
    "apply_hammer_pose"};

TEST(PresentationRegistration, EveryScheduleHoldsItsSystemsInTheirOrder) {
    auto app = presentation_app();

    // Serves as filter and as expected result at once. A new Update system goes unnoticed until
    // its name is added here, at the place where it runs.
    const Names update = flat({
        {"configure_ingame_camera", "apply_letterbox_viewport"},
        {"handle_selection_input", "update_selection_feedback"},
        {"update_client_input_focus", "clear_input_when_unfocused", "collect_movement_input",
         "cycle_view_step", "collect_gaze_input", "collect_attack_input", "collect_locomotion_input",
         "collect_death_confirmation_input"},
        {"apply_body_facing"},
        {"render_new_players", "initialize_local_render_history"},
        {"repick_character"},
        {"show_join_rejection"},
        {"sync_arenas"},
        {"attach_deform_pivots", "animate_suction", "emit_suction_particles", "move_suction_particles",
         "waver_ghost_veil"},
        {"track_active_view", "report_jump_phase", "apply_view_detail", "rebuild_room_visuals",
         "render_new_ankhs", "sync_jump_hud", "render_new_portals", "animate_portals", "sync_portal_hud",
         "sync_ghost_hud", "hide_ghost_casters"},
    });
    EXPECT_EQ(only(app->system_order(engine::Update).value(), update), update);

    const Names post = app->system_order(engine::PostUpdate).value();
    EXPECT_EQ(only(post, kPostUpdateChain), kPostUpdateChain);
    // Gives the position in the whole PostUpdate order, because propagate_transforms is not part
    // of the chain compared above.
    const auto at = [&](const std::string& name) {
        return std::find(post.begin(), post.end(), name) - post.begin();
    };
    // apply_hammer_pose is the last link of the chain, so this one comparison puts all ten systems
    // before the propagation.
    EXPECT_LT(at("apply_hammer_pose"), at("propagate_transforms")) << "placed before propagation";

    // Filtered like the two above, so other systems may share this schedule. Startup and the
    // transitions below are compared whole: any system added there fails the test.
    EXPECT_EQ(only(app->system_order(engine::FixedPostUpdate).value(), {"capture_local_render_positions"}),
              Names{"capture_local_render_positions"});
    EXPECT_EQ(app->system_order(engine::Startup).value(), Names{}) << "nothing at start-up";

    struct Transition {
        engine::ScheduleLabel label;
        Names systems;
    };
    // For schedules with several systems the order counts too, not just the set.
    for (const Transition& t : {
             Transition{engine::OnEnter(ClientScreen::CharacterSelection), {"setup_selection"}},
             Transition{engine::OnEnter(ClientScreen::InGame),
                        {"configure_ingame_camera", "clear_rejection_banner"}},
             Transition{engine::OnExit(ClientScreen::CharacterSelection), {"cleanup_selection"}},
             Transition{engine::OnExit(ClientScreen::InGame),
                        {"cleanup_arenas", "cleanup_grid_visuals", "cleanup_jump_hud", "cleanup_portal_hud",
                         "cleanup_mage_beams"}},
         })
        EXPECT_EQ(app->system_order(t.label).value(), t.systems);
}

// The local character as replication leaves it: chosen key, position, intents; no visual yet.
engine::Entity spawn_local_character(engine::World& world, float x, float y) {
    // No RenderedCharacter is given here, so the tests can tell from its presence whether the
    // visuals' systems have run.
    return world.spawn_with(zandrel_world_data::identity::SelectedCharacter{"hammerer"},
                            zandrel_world_data::movement::WorldPosition{x, y},
                            zandrel_world_data::input::MovementIntent{});
}

// Holds copies and no pointers into the world, so a state taken before an update or a screen
// change stays as it was.
struct CameraState {
    glm::vec3 translation;
    engine::ViewExtent extent;
    std::optional<engine::Viewport> viewport;
    engine::LayerMask layers;
};

// Takes the first presentation camera; the tests here work with one. ADD_FAILURE is used because
// GoogleTest's fatal assertions need a function that returns void. The empty state returned after
// it only lets the caller go on.
CameraState camera_of(engine::World& world) {
    for (auto [e] : world.query<engine::Entity, engine::With<PresentationCamera>>()) {
        const auto* layers = world.get<engine::LayerMask>(e);
        return {world.get<engine::Transform>(e)->translation, world.get<engine::OrthoProjection>(e)->extent,
                world.get<engine::RenderCamera>(e)->viewport, layers ? *layers : engine::LayerMask{}};
    }
    ADD_FAILURE() << "no presentation camera";
    return {};
}

// There is no go_to here: the app starts on the selection screen. The character has everything it
// would bring into a game, so only the screen can be the reason for its missing visual.
TEST(PresentationRegistration, TheSelectionScreenRunsOnlyInputAndItsOwnSystems) {
    auto app = presentation_app();
    auto& world = app->world();
    const engine::Entity character = spawn_local_character(world, 3.0f, 2.0f);
    app->update_by(kFrame);
    app->update_by(kFrame);

    EXPECT_FALSE(world.has<RenderedCharacter>(character)) << "no character visuals on the selection screen";
    EXPECT_TRUE(world.resource<zandrel_client::input::ClientInputFocus>()->seeded) << "the input chain runs";
    // An in-game system that ran here would leave its trace on the camera: a translation towards
    // (3, 2), another extent or a letterbox.
    const CameraState camera = camera_of(world);
    EXPECT_EQ(camera.translation, glm::vec3(0.0f));
    EXPECT_EQ(camera.extent, engine::ViewExtent::Height(9.375f));
    EXPECT_EQ(camera.viewport, std::nullopt) << "the selection screen draws into the whole window";
    EXPECT_EQ(camera.layers, engine::LayerMask::of({0}));
}

TEST(PresentationRegistration, ACharacterIsPlacedInTheFrameItAppearsAndTheRoundTripRestoresTheSelection) {
    auto app = presentation_app();
    auto& world = app->world();
    app->update_by(kFrame);
    go_to(*app, ClientScreen::InGame);
    // Spawned after the screen change, so the single update below has to create the visual, place
    // it, propagate the transform and move the camera.
    const engine::Entity character = spawn_local_character(world, 3.0f, 2.0f);
    app->update_by(kFrame);

    ASSERT_TRUE(world.has<RenderedCharacter>(character));
    // The global transform is right in the same frame only because the positions are written
    // before the propagation. The other way round it would lag one frame behind.
    EXPECT_EQ(world.get<engine::GlobalTransform>(character)->translation(), glm::vec3(3.0f, 2.0f, 0.0f));
    // Read from the character instead of written down as a number, so the test holds for any body
    // shape.
    const glm::vec2 pivot = world.get<zandrel_client::tessary::BodyPivot>(character)->value;
    CameraState camera = camera_of(world);
    EXPECT_EQ(camera.translation, glm::vec3(3.0f + pivot.x, 2.0f + pivot.y, 0.0f)) << "follows the body";
    // The height in world units is the number of rows of the 21 × 13 view.
    EXPECT_EQ(camera.extent, engine::ViewExtent::Height(13.0f));
    // 21 × 13 in 1024 × 640: 1024 wide, 634 high, 3 rows of bar above.
    EXPECT_EQ(camera.viewport, (engine::Viewport{{0u, 3u}, {1024u, 634u}, 0.0f, 1.0f}));

    // What a game leaves behind: the Overworld's layer and a room that belongs to it.
    for (auto [e] : world.query<engine::Entity, engine::With<PresentationCamera>>())
        world.insert(e, engine::LayerMask::of({1}));
    // Nothing but the marker component is needed for the cleanup on leaving the game to find it.
    const engine::Entity room = world.spawn_with(zandrel_client::subzandrel::RenderedRoom{});

    // No update follows, so the checks see the world just as go_to leaves it. The old layer and
    // translation must be gone by then and not a frame later.
    go_to(*app, ClientScreen::CharacterSelection);
    EXPECT_FALSE(world.alive(room)) << "the game screen's entities are cleaned up";
    camera = camera_of(world);
    EXPECT_EQ(camera.translation, glm::vec3(0.0f));
    EXPECT_EQ(camera.extent, engine::ViewExtent::Height(9.375f));
    EXPECT_EQ(camera.viewport, std::nullopt);
    EXPECT_EQ(camera.layers, engine::LayerMask::of({0}));

    go_to(*app, ClientScreen::InGame);
    // The return to the selection screen has replaced the extent while the view size stayed the
    // same. Entering the game must therefore set it again without waiting for a change of size.
    EXPECT_EQ(camera_of(world).extent, engine::ViewExtent::Height(13.0f)) << "the next game sets its extent";
}

TEST(PresentationRegistration, TheInGameExtentFollowsOnlyAChangeOfTheViewSize) {
    auto app = presentation_app();
    auto& world = app->world();
    app->update_by(kFrame);
    go_to(*app, ClientScreen::InGame);
    ASSERT_EQ(camera_of(world).extent, engine::ViewExtent::Height(13.0f));

    // Another system's extent (the Overworld framing's) stays while the view size is unchanged.
    for (auto [e] : world.query<engine::Entity, engine::With<PresentationCamera>>())
        world.get_mut<engine::OrthoProjection>(e)->extent = engine::ViewExtent::Height(5.0f);
    // If the extent were written in every frame, the 13 would be back after these updates.
    app->update_by(kFrame);
    app->update_by(kFrame);
    EXPECT_EQ(camera_of(world).extent, engine::ViewExtent::Height(5.0f));

    // Replacing the resource counts as a change of the view size, and the new extent is its 15
    // rows.
    world.insert_resource(zandrel_client::presentation::CameraView{24, 15});
    app->update_by(kFrame);
    EXPECT_EQ(camera_of(world).extent, engine::ViewExtent::Height(15.0f));
}

}  // namespace
