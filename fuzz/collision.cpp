// Replicated values (arena slot and room, positions, velocities, facings, subworlds, masses) as arbitrary
// bytes into the arena maps and one authoritative collision step. Nothing may crash, hang or overflow; a
// finite position must stay finite, and a velocity the blocking changes must become a finite one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_simulation/spatial/blocking.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/separation.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_subzandrel/game_rules.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace {

namespace sim = zandrel_simulation;
namespace wd = zandrel_world_data;

// Reads fixed-width values from the input, zeros once it runs out.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    template <class T>
    T take() {
        T value{};
        std::uint8_t raw[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T) && at_ < size_; ++i) raw[i] = data_[at_++];
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    bool done() const { return at_ >= size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The authoritative step with the game's rules, built once per process; each input brings its own
// arena colliders and characters and takes them away again.
struct Harness {
    engine::App app;
    std::vector<zandrel_content::derived::CollisionComponentGeometry> tree;
    std::vector<engine::Entity> spawned;

    Harness() {
        // The step logs what it skips or refuses among the odd values it is fed; those lines are dropped.
        engine::log::set_sink([](const engine::log::Record&) {});
        auto documents = zandrel_subzandrel::GameDocuments::load_embedded().value();
        tree = zandrel_content::derived::prop_collision_geometry(documents.content, "tree").value();
        sim::add_simulation_step(app, false);
        zandrel_subzandrel::add_game_rules(app,
                                           zandrel_subzandrel::GameRules::from_documents(documents).value());
    }

    // Back to a world without characters, and without the messages of the inputs before.
    void reset() {
        for (const engine::Entity e : spawned) app.world().despawn(e);
        spawned.clear();
        app.world().update_messages();
        app.world().update_messages();
    }
};

Harness& harness() {
    static Harness built;
    return built;
}

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    h.reset();
    engine::App& app = h.app;
    Bytes in(data, size);

    const auto slot = in.take<std::uint16_t>();
    const auto room_x = in.take<std::uint32_t>();
    const auto room_y = in.take<std::uint32_t>();
    const zandrel_subworld04::Subworld04Map map =
        zandrel_subworld04::Subworld04Map::from_room(slot, room_x, room_y);
    (void)map.open_ground_position(in.take<std::uint64_t>(), in.take<std::int32_t>());
    zandrel_subworld04::Arenas arenas;
    arenas.insert(map);
    (void)arenas.free_slot();
    auto entries = arenas.collision_catalog(h.tree);
    if (!entries) fail("arena walls are refused");
    zandrel_content::derived::WorldCollisionGeometryCatalog catalog{std::move(*entries)};
    app.insert_resource(sim::WorldColliderGrid::from_catalog(catalog));
    app.insert_resource(std::move(catalog));

    // Up to eight characters near the arena or anywhere the bytes say.
    struct Spawned {
        engine::Entity entity;
        wd::movement::WorldPosition position;
        wd::movement::MovementVelocity velocity;
    };
    std::vector<Spawned> spawned;
    const char* keys[] = {"hammerer", "mage", "the_mirror", "nobody"};
    while (!in.done() && spawned.size() < 8) {
        const auto flags = in.take<std::uint8_t>();
        wd::movement::WorldPosition position{in.take<float>(), in.take<float>()};
        if (flags & 1) {  // relative to the arena's centre, so that walls and trees are met
            position.x = map.center.x + std::fmod(position.x, 60.0f);
            position.y = std::fmod(position.y, 40.0f);
        }
        const wd::movement::MovementVelocity velocity{in.take<float>(), in.take<float>()};
        const engine::Entity e = app.world().spawn();
        app.world().insert(e, wd::identity::SelectedCharacter{keys[(flags >> 1) & 3]});
        app.world().insert(e, wd::identity::ActorId{in.take<std::uint8_t>()});
        app.world().insert(e, position);
        app.world().insert(e, static_cast<wd::movement::BodyFacing>((flags >> 3) % 3));
        app.world().insert(e, velocity);
        app.world().insert(e, wd::mass::CharacterMass{1.0f, 0.0f, in.take<float>(), 4.0f, 4.0f});
        if (flags & 0x20)
            app.world().insert(e, wd::subworld::SubworldId{static_cast<std::uint8_t>(flags >> 6)});
        spawned.push_back({e, position, velocity});
        h.spawned.push_back(e);
        (void)zandrel_subworld04::arena_slot_at({position.x, position.y});
    }

    app.world().run_schedule(engine::FixedUpdate);
    for (const Spawned& s : spawned) {
        const auto* position = app.world().get<wd::movement::WorldPosition>(s.entity);
        const auto* velocity = app.world().get<wd::movement::MovementVelocity>(s.entity);
        // Integration may carry a finite position past the float range on a huge velocity; the collision
        // systems themselves never make a finite position non-finite.
        const bool was_finite = std::isfinite(s.position.x) && std::isfinite(s.position.y);
        const bool velocity_finite = std::isfinite(velocity->x) && std::isfinite(velocity->y);
        if (was_finite && velocity_finite && (!std::isfinite(position->x) || !std::isfinite(position->y))) {
            const float t = app.world().resource<sim::MovementStep>()->seconds_per_tick;
            if (std::isfinite(s.position.x + velocity->x * t) &&
                std::isfinite(s.position.y + velocity->y * t)) {
                fail("a finite position became non-finite");
            }
        }
        // Compared bit for bit: an untouched NaN velocity is no change.
        const bool changed = std::memcmp(velocity, &s.velocity, sizeof s.velocity) != 0;
        if (changed && !velocity_finite) fail("blocking wrote a non-finite velocity");
    }
    return 0;
}
