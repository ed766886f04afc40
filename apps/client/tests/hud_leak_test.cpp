// The meshes and materials of rebuilt HUD parts leave with their entities: after a thousand rebuilds of the
// jump, placement and ghost HUDs the stores hold what they held before.
#include <gtest/gtest.h>

#include <functional>

#include "engine/ecs/ecs.hpp"
#include "hud_support.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/portal_hud/ghost_hud.hpp"
#include "zandrel_client/portal_hud/portal_hud.hpp"

namespace {

using namespace hud_test;
using zandrel_world_data::jump::AbilityClass;
using zandrel_world_data::jump::JumpKind;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;
using zandrel_world_data::subworld::GridMover;

// Drives each HUD by writing components on one character, letting the three chained sync systems
// react within a frame, and then counting what the asset stores hold. A case supplies two
// callbacks: one writes a state that differs from the previous iteration's, the other writes the
// default state that takes the HUD down. The baseline is taken after a frame with nothing to show,
// and the final count after the frame that follows the end callback, so both see the stores once
// their end-of-frame flush has run.
TEST(HudLeaks, AThousandRebuildsLeaveTheStoresAtBaseline) {
    struct Case {
        const char* name;
        // Sets the character up for rebuild i (every call changes the key and the verdict).
        std::function<void(engine::World&, engine::Entity, int)> rebuild;
        std::function<void(engine::World&, engine::Entity)> end;
    };
    const Case cases[] = {
        {"jump HUD",
         [](engine::World& w, engine::Entity me, int i) {
             JumpState state;
             state.class_ = AbilityClass::Magic;
             const auto& rules = *w.resource<zandrel_subzandrel::jump::JumpRules>();
             const std::uint16_t radius = static_cast<std::uint16_t>(1 + i % 2);
             // Even i aims at the character's own tile, which is blocked, and odd i at a free one:
             // i = 0 gives radius 1 and blocked, i = 1 gives radius 2 and allowed.
             const TileCoord target = i % 2 == 0 ? TileCoord{500, 500} : TileCoord{501, 500};
             state.phase =
                 JumpPhase::Charging{rules.ticks_to_reach(AbilityClass::Magic, JumpKind::Tiles, radius),
                                     target, 0, JumpKind::Tiles};
             w.insert(me, state);
         },
         [](engine::World& w, engine::Entity me) { w.insert(me, JumpState{}); }},
        {"placement HUD",
         [](engine::World& w, engine::Entity me, int i) {
             w.insert(me, GridMover{{500 + i % 2, 500}, std::nullopt, 0, 0});
             // Mover and target repeat every four rebuilds: the mover's x runs 500, 501, 500, 501
             // while the target is (500, 500) twice and then (502, 501) twice.
             w.insert(me, PortalState{PortalPhase::Placing{
                              i % 4 < 2 ? TileCoord{500, 500} : TileCoord{502, 501}, 0}});
         },
         [](engine::World& w, engine::Entity me) { w.insert(me, PortalState{}); }},
        {"ghost HUD",
         [](engine::World& w, engine::Entity me, int i) {
             const TileCoord room{21 + i % 2, 38};
             // Every third rebuild is a ghost; the others place an exit inside the chosen room.
             // For i = 1 that is room 22 and tile (23 · 22 + 1, 13 · 38) = (507, 494).
             if (i % 3 == 0)
                 w.insert(me, PortalState{PortalPhase::Ghost{{21, 38}, room, 0}});
             else
                 w.insert(me, PortalState{PortalPhase::ExitPlacing{
                                  {21, 38}, room, {23 * room.x + i % 5, 13 * 38}, 0}});
         },
         [](engine::World& w, engine::Entity me) { w.insert(me, PortalState{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HudApp hud;
        EditableMap map;
        map.clear({480, 480}, {530, 520});
        hud.app.add_systems(engine::Update,
                            engine::chain(engine::system<zandrel_client::jump_hud::sync_jump_hud>(),
                                          engine::system<zandrel_client::portal_hud::sync_portal_hud>(),
                                          engine::system<zandrel_client::portal_hud::sync_ghost_hud>()));
        const engine::Entity me = hud.local_character();
        // The jump case sets no mover of its own, so it relies on this one.
        hud.world().insert(me, GridMover{{500, 500}, std::nullopt, 0, 0});
        hud.frame();
        const auto baseline = hud.stores();
        for (int i = 0; i < 1000; ++i) {
            c.rebuild(hud.world(), me, i);
            hud.frame();
        }
        // Without this check a HUD that failed to appear would pass the comparison below.
        ASSERT_GT(hud.stores()[0], baseline[0]) << "the HUD was shown";
        c.end(hud.world(), me);
        hud.frame();
        EXPECT_EQ(hud.stores(), baseline);
    }
}

}  // namespace
