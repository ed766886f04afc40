// What a game leaves behind once R has returned to the selection screen: the whole client program against
// the peer with bots, its entities and render assets compared with the selection screen before the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/window/keys.hpp"
#include "engine/window/sdl_events.hpp"
#include "game.hpp"
#include "startup_fixture.hpp"
#include "zandrel_client/app/assembly.hpp"
#include "zandrel_client/mage/mage.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using zandrel_client::session::ClientScreen;
using Signatures = std::map<std::string, int>;

// The world as the "frames" records count it, and what its entities are made of.
struct Census {
    std::size_t entities = 0;
    Signatures kinds;  // how many entities carry exactly these components
    std::set<engine::AssetId> meshes;
    std::set<engine::AssetId> materials;
};

Census census(engine::World& world) {
    std::map<std::uint32_t, std::string> names;
    for (auto [e] : world.query<Entity>()) names[e.index];
    const std::size_t types = engine::detail::next_type_id();
    for (std::size_t t = 0; t < types; ++t)
        if (const engine::ColumnBase* column = world.column(t))
            column->for_each_index([&](std::uint32_t index) {
                if (auto found = names.find(index); found != names.end())
                    found->second.append(" ").append(column->name());
            });
    Census c;
    c.entities = names.size();
    for (const auto& [index, kind] : names) ++c.kinds[kind];
    world.resource<engine::AssetStore<engine::Mesh>>()->for_each(
        [&](const engine::AssetId& id, const engine::Mesh&) { c.meshes.insert(id); });
    world.resource<engine::AssetStore<engine::ColourMaterial>>()->for_each(
        [&](const engine::AssetId& id, const engine::ColourMaterial&) { c.materials.insert(id); });
    return c;
}

// Kinds of entity that one census has more of than the other, with the difference.
std::string surplus(const Census& more, const Census& fewer) {
    std::string out;
    for (const auto& [kind, n] : more.kinds) {
        const auto other = fewer.kinds.find(kind);
        const int d = n - (other == fewer.kinds.end() ? 0 : other->second);
        if (d > 0) out += "\n  " + std::to_string(d) + " x" + kind;
    }
    return out;
}

// What the room visuals keep for every later game by design: the meshes of their content caches and the
// dot mesh, and their two colour materials.
struct RoomCaches {
    std::set<engine::AssetId> meshes;
    std::set<engine::AssetId> materials;
};

RoomCaches room_caches(engine::World& world) {
    const auto& visuals = *world.resource<zandrel_client::subzandrel::RoomVisuals>();
    RoomCaches kept;
    for (const auto& [key, ground] : visuals.grounds) kept.meshes.insert(ground.mesh.id());
    for (const auto& [list, drawing] : visuals.templates) {
        if (drawing.flat_mesh) kept.meshes.insert(drawing.flat_mesh->mesh.id());
        for (const auto& block : drawing.blocks) kept.meshes.insert(block.mesh.id());
    }
    for (const auto& [list, flat] : visuals.flat_meshes)
        if (flat) kept.meshes.insert(flat->mesh.id());
    if (visuals.materials) {
        kept.meshes.insert(visuals.materials->dot_mesh.id());
        kept.materials = {visuals.materials->objects.id(), visuals.materials->dot_material.id()};
    }
    return kept;
}

std::size_t outside(const std::set<engine::AssetId>& ids, const std::set<engine::AssetId>& kept) {
    return static_cast<std::size_t>(
        std::count_if(ids.begin(), ids.end(), [&](const engine::AssetId& id) { return !kept.contains(id); }));
}

// The client program, headless, against the peer with 15 bots in the Overworld or in arenas; keys go in
// as the window's events, as a player's would.
struct Session {
    Game game;
    engine::App* app = nullptr;

    explicit Session(test_peer::StartWorld start = test_peer::StartWorld::Overworld)
        : game({milliseconds(10)}, bots(start)) {}
    static test_peer::GameOptions bots(test_peer::StartWorld start) {
        test_peer::GameOptions o;
        o.start = start;
        o.bots = 15;
        o.seed = 7;
        return o;
    }
    // Empty when the client stands on its selection screen, else what went wrong.
    std::string open() {
        auto values = startup_test::start({"21"});
        if (!values) return "start-up: " + values.error().diagnostic;
        auto built = zandrel_client::app::build_client_app(std::move(values).value(),
                                                           startup_test::quiet_app_options(true));
        if (!built) return "assembly: " + built.error().diagnostic;
        app = &game.add_assembled(std::move(built).value());
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        engine::push_event(world(), focus);
        game.run_for(seconds(2));
        return screen() == ClientScreen::CharacterSelection ? "" : "not on the selection screen";
    }
    engine::World& world() { return app->world(); }
    ClientScreen screen() { return world().resource<engine::State<ClientScreen>>()->get(); }
    void key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        engine::push_event(world(), e);
        game.frame();
    }
    void hold(SDL_Scancode code, engine::Duration d) {
        key(code, true);
        game.run_for(d);
        key(code, false);
    }
    std::size_t beam_bars() {
        return world().query<Entity, engine::With<zandrel_client::mage::MageBeamVisual>>().count();
    }

    // The loopback run's cycle: pick, confirm, walk north and east, hold the attack and let go, R. Returns
    // the beam bars seen in the game, so that a test knows there were mages to leave some behind.
    std::size_t play_one_game(SDL_Scancode pick) {
        hold(pick, {});
        hold(SDL_SCANCODE_RETURN, {});
        const bool joined = game.run_until(seconds(10), [&] {
            return world().query<Entity, engine::With<engine::net::Controlled>>().count() > 0;
        });
        EXPECT_TRUE(joined) << "no character within 10 s of the confirm";
        hold(SDL_SCANCODE_W, seconds(1));
        hold(SDL_SCANCODE_D, seconds(1));
        hold(SDL_SCANCODE_4, milliseconds(1500));
        game.run_for(seconds(2));
        const std::size_t bars = beam_bars();
        hold(SDL_SCANCODE_R, {});
        game.run_for(seconds(3));
        EXPECT_EQ(screen(), ClientScreen::CharacterSelection);
        return bars;
    }
};

TEST(Repick, AGameLeavesOnlyTheRoomCachesAndASecondGameNothing) {
    Session s;
    ASSERT_EQ(s.open(), "");
    const Census before = census(s.world());
    ASSERT_TRUE(room_caches(s.world()).meshes.empty()) << "the selection screen draws no rooms";

    ASSERT_GT(s.play_one_game(SDL_SCANCODE_1), 0u) << "no mage in the game, nothing to leave a beam bar";
    const Census first = census(s.world());
    const RoomCaches kept = room_caches(s.world());
    ASSERT_FALSE(kept.meshes.empty()) << "the game drew no rooms";
    ASSERT_EQ(kept.materials.size(), 2u);

    // Every entity of the game is gone: the selection screen is made of what it was made of before.
    EXPECT_EQ(first.entities, before.entities) << "left behind:" << surplus(first, before);
    EXPECT_TRUE(first.kinds == before.kinds)
        << "left behind:" << surplus(first, before) << "\nmissing:" << surplus(before, first);
    // The only assets beyond the selection screen's own are the room caches, all of them in the stores.
    for (const auto& id : kept.meshes) EXPECT_TRUE(first.meshes.contains(id)) << "a cached mesh is gone";
    for (const auto& id : kept.materials)
        EXPECT_TRUE(first.materials.contains(id)) << "a room material is gone";
    EXPECT_EQ(outside(first.meshes, kept.meshes), before.meshes.size());
    EXPECT_EQ(outside(first.materials, kept.materials), before.materials.size());

    // A second game in the same rooms finds everything cached and leaves exactly the same behind.
    s.play_one_game(SDL_SCANCODE_2);
    const Census second = census(s.world());
    EXPECT_TRUE(second.kinds == first.kinds)
        << "left behind:" << surplus(second, first) << "\nmissing:" << surplus(first, second);
    EXPECT_EQ(second.meshes.size(), first.meshes.size());
    EXPECT_EQ(second.materials.size(), first.materials.size());
    EXPECT_EQ(room_caches(s.world()).meshes, kept.meshes);
}

// Arenas draw their ground anew for every arena and keep nothing: the game leaves nothing at all.
TEST(Repick, AnArenaGameLeavesNothing) {
    Session s(test_peer::StartWorld::Arena);
    ASSERT_EQ(s.open(), "");
    const Census before = census(s.world());

    ASSERT_GT(s.play_one_game(SDL_SCANCODE_1), 0u) << "no mage in the game, nothing to leave a beam bar";
    const Census after = census(s.world());
    EXPECT_TRUE(after.kinds == before.kinds)
        << "left behind:" << surplus(after, before) << "\nmissing:" << surplus(before, after);
    EXPECT_EQ(after.meshes.size(), before.meshes.size());
    EXPECT_EQ(after.materials.size(), before.materials.size());
}

}  // namespace
}  // namespace e2e
