// The presentation camera in the game: the letterbox rectangle, a minimised window, and the letterbox and
// following standing aside for the Overworld, a second camera or a second controlled character.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "presentation_support.hpp"
#include "zandrel_client/presentation/camera.hpp"
#include "zandrel_client/presentation/character_visuals.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/movement.hpp"

namespace {

using namespace presentation_test;
using zandrel_client::presentation::letterbox_viewport;
using zandrel_client::presentation::PresentationCamera;

// The view fills the window in one direction and is centred in the other. For 21 × 13 in 1024 ×
// 640 the width limits: 1024 * 13 / 21 is 633.9, rounded to 634, and the 6 rows left over put 3
// above. For 24 × 15 in 1200 × 640 the height limits: 640 * 1.6 is 1024, and the 176 columns left
// over put 88 on the left.
TEST(PresentationLetterbox, FitsTheLargestCentredRectangleOfTheViewsAspect) {
    struct Case {
        std::uint32_t view_w, view_h, window_w, window_h;
        engine::Viewport expected;
    };
    for (const Case& c : {
             Case{21, 13, 1024, 640, {{0, 3}, {1024, 634}}}, Case{24, 15, 1024, 640, {{0, 0}, {1024, 640}}},
             Case{24, 15, 1200, 640, {{88, 0}, {1024, 640}}}, Case{24, 15, 1024, 800, {{0, 80}, {1024, 640}}},
             Case{24, 15, 1025, 640, {{0, 0}, {1024, 640}}},  // the odd pixel goes right
         }) {
        // Both sides are cast before dividing, since 21 / 13 in integers would be 1.
        const float aspect = static_cast<float>(c.view_w) / static_cast<float>(c.view_h);
        EXPECT_EQ(letterbox_viewport(c.window_w, c.window_h, aspect), c.expected)
            << c.view_w << "x" << c.view_h << " in " << c.window_w << "x" << c.window_h;
    }
    // A window without width or height has no rectangle at all. The caller gets nullopt instead of
    // an empty viewport.
    EXPECT_EQ(letterbox_viewport(0, 640, 1.6f), std::nullopt);
    EXPECT_EQ(letterbox_viewport(1024, 0, 1.6f), std::nullopt);
}

// A game with one controlled character, ready after construction. It is a plain struct and not a
// GoogleTest fixture, so that one test can build several. `app` must stay declared before `world`,
// which refers into it.
struct InGame {
    std::unique_ptr<engine::App> app = presentation_app({24, 15});
    engine::World& world = app->world();
    engine::Entity character;
    // The character appears after the change to the game screen, and the last update lets the
    // camera reach it. Every test therefore starts with the camera on (4, 1).
    InGame() {
        app->update_by(kFrame);
        go_to(*app, ClientScreen::InGame);
        character = world.spawn_with(zandrel_world_data::identity::SelectedCharacter{"nobody"},
                                     zandrel_world_data::movement::WorldPosition{4.0f, 1.0f},
                                     zandrel_world_data::input::MovementIntent{});
        app->update_by(kFrame);
    }
    // Returns the first match, or a default entity if there is none. `viewport()` and `at()`
    // dereference what they look up on it, so they need an existing camera.
    engine::Entity camera() {
        for (auto [e] : world.query<engine::Entity, engine::With<PresentationCamera>>()) return e;
        return {};
    }
    // Only the window's size changes here; the viewport follows in the next update.
    void resize(std::uint32_t w, std::uint32_t h) {
        for (auto [window] :
             world.query<engine::Mut<engine::Window>, engine::With<engine::PrimaryWindow>>()) {
            window->physical_width = w;
            window->physical_height = h;
        }
    }
    void move_to(float x, float y) {
        *world.get_mut<zandrel_world_data::movement::WorldPosition>(character) = {x, y};
    }
    std::optional<engine::Viewport> viewport() { return world.get<engine::RenderCamera>(camera())->viewport; }
    glm::vec3 at() { return world.get<engine::Transform>(camera())->translation; }
};

TEST(PresentationLetterbox, AMinimisedWindowKeepsTheViewportUntilItHasASizeAgain) {
    InGame game;
    game.resize(1200, 640);
    game.app->update_by(kFrame);
    // 640 * 1.6 is 1024 columns, with (1200 - 1024) / 2 = 88 on the left. This differs from both
    // an unset viewport and the full window, so keeping it can be told from resetting it.
    const engine::Viewport wide{{88, 0}, {1024, 640}};
    EXPECT_EQ(game.viewport(), wide);
    // letterbox_viewport gives nullopt for this size. It must be read as "leave the camera alone"
    // and not be copied into the viewport.
    game.resize(0, 0);
    game.app->update_by(kFrame);
    EXPECT_EQ(game.viewport(), wide);
    game.resize(1024, 800);
    game.app->update_by(kFrame);
    EXPECT_EQ(game.viewport(), (engine::Viewport{{0, 80}, {1024, 640}}));
}

// Each block builds a new game, because each one spoils a different condition that the letterbox
// or the following relies on.
TEST(PresentationCamera, LetterboxAndFollowingStandAsideWhenTheyCannotTellWhatToFrame) {
    {
        InGame game;
        EXPECT_EQ(game.at(), glm::vec3(4.0f, 1.0f, 0.0f)) << "an unknown character's body is its origin";
        // The Overworld's framing owns the camera.
        game.world.insert_resource(zandrel_client::subzandrel::ActiveView{
            std::nullopt,
            {},
            zandrel_world_data::subworld::SubworldId{zandrel_client::subzandrel::kOverworld}});
        // Cleared first, because a letterbox left from the frames before could not be told from
        // one written in the next update.
        game.world.get_mut<engine::RenderCamera>(game.camera())->viewport.reset();
        game.move_to(6.0f, 2.0f);
        game.app->update_by(kFrame);
        // The character has no subworld of its own yet, so the view stays the Overworld's: the framing
        // may set a viewport of its own, never the letterbox's.
        EXPECT_NE(game.viewport(), letterbox_viewport(1024, 640, 24.0f / 15.0f));
        // The character now stands at x = 6, so a camera still following it would be there.
        EXPECT_NE(game.at().x, 6.0f);
    }
    {
        InGame game;
        // The movement intent is what the two characters share as controlled ones. Pivot and
        // transform are added so that the second is as complete a target as the first and is not
        // passed over for a missing part.
        game.world.spawn_with(zandrel_client::presentation::RenderedCharacter{},
                              zandrel_world_data::input::MovementIntent{},
                              zandrel_client::tessary::BodyPivot{}, engine::Transform{});
        game.move_to(6.0f, 2.0f);
        game.app->update_by(kFrame);
        EXPECT_EQ(game.at(), glm::vec3(4.0f, 1.0f, 0.0f)) << "two local characters: the camera stays";
    }
    {
        InGame game;
        // As above, the old letterbox has to go before its absence can mean anything. The second
        // camera starts without a viewport.
        game.world.get_mut<engine::RenderCamera>(game.camera())->viewport.reset();
        game.world.spawn_with(engine::RenderCamera{}, PresentationCamera{});
        game.move_to(6.0f, 2.0f);
        game.app->update_by(kFrame);
        // Checks both cameras, since picking either one of them would be wrong.
        for (auto [camera, transform] :
             game.world.query<const engine::RenderCamera&, const engine::Transform&,
                              engine::With<PresentationCamera>>()) {
            EXPECT_EQ(camera.viewport, std::nullopt) << "two cameras: no letterbox";
            EXPECT_NE(transform.translation.x, 6.0f) << "two cameras: no following";
        }
    }
}

}  // namespace
