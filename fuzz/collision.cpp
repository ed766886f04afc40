// Replicated values (arena slot and room, positions, velocities, facings, subworlds, masses) as arbitrary
// bytes into the arena maps and one authoritative collision step. Nothing may crash, hang or overflow; a
// finite position must stay finite, and a velocity the blocking changes must become a finite one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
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

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

using WorldCatalog = zandrel_content::derived::WorldCollisionGeometryCatalog;

// An arena's map and colliders are fixed by its slot and room, and building them costs more than the step
// itself, so recently used arenas are kept and an input naming one of them reuses it. Every new slot and
// room still has its map built through the game's own path, and every new slot and tree layout its
// colliders and grid.
struct ArenaKey {
    std::uint16_t slot = 0;
    std::uint32_t room_x = 0;
    std::uint32_t room_y = 0;
    friend bool operator==(const ArenaKey&, const ArenaKey&) = default;
};

struct BuiltArena {
    ArenaKey key;
    zandrel_subworld04::Subworld04Map map;
    WorldCatalog catalog;
    sim::WorldColliderGrid grid;
    std::uint64_t last_used = 0;
};

// Arenas kept besides the one in use (about half a megabyte each); a mutation run mostly stays on its
// input's arena, and the corpus shares a few hundred between its inputs.
constexpr std::size_t kKeptArenas = 256;

// The authoritative step with the game's rules, built once per process; each input brings its own
// characters and takes them away again, and names the arena they stand in.
struct Harness {
    engine::App app;
    std::vector<zandrel_content::derived::CollisionComponentGeometry> tree;
    std::vector<engine::Entity> spawned;
    // The arena in use: its colliders are the app's resources, its map is here.
    std::optional<ArenaKey> current_key;
    zandrel_subworld04::Subworld04Map current_map;
    std::vector<BuiltArena> kept;
    std::uint64_t uses = 0;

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

    // Makes the arena of `key` the one in use, built anew unless it is kept. Swapping moves no shape.
    const zandrel_subworld04::Subworld04Map& use_arena(const ArenaKey& key) {
        ++uses;
        if (current_key == key) return current_map;
        BuiltArena* found = find([&](const BuiltArena& arena) { return arena.key == key; });
        if (found == nullptr) {
            zandrel_subworld04::Subworld04Map map =
                zandrel_subworld04::Subworld04Map::from_room(key.slot, key.room_x, key.room_y);
            // The colliders follow from the slot and the trees alone, and every room outside the world is
            // all trees: such a room takes the colliders of one built before it.
            const auto same_colliders = [&](const ArenaKey& other,
                                            const zandrel_subworld04::Subworld04Map& m) {
                return other.slot == key.slot && m.trees == map.trees;
            };
            if (current_key && same_colliders(*current_key, current_map)) {
                current_map = std::move(map);
                current_key = key;
                return current_map;
            }
            found = find([&](const BuiltArena& arena) { return same_colliders(arena.key, arena.map); });
            if (found != nullptr) {
                found->key = key;
                found->map = std::move(map);
            } else {
                BuiltArena fresh = build(key, std::move(map));
                if (!current_key) {
                    install(fresh);
                    return current_map;
                }
                found = keep(std::move(fresh));
            }
        }
        // The arena in use goes where the found one was kept.
        std::swap(found->map, current_map);
        std::swap(found->catalog, *app.world().resource<WorldCatalog>());
        std::swap(found->grid, *app.world().resource<sim::WorldColliderGrid>());
        std::swap(found->key, *current_key);
        found->last_used = uses;
        return current_map;
    }

  private:
    template <class Match>
    BuiltArena* find(Match&& match) {
        for (BuiltArena& arena : kept)
            if (match(arena)) return &arena;
        return nullptr;
    }

    // Files a new arena in a free place or in place of the one unused longest.
    BuiltArena* keep(BuiltArena fresh) {
        if (kept.size() < kKeptArenas) {
            kept.push_back(std::move(fresh));
            return &kept.back();
        }
        BuiltArena* oldest = &*std::min_element(
            kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.last_used < b.last_used; });
        *oldest = std::move(fresh);
        return oldest;
    }

    // The game's own path from a map to its colliders and their grid.
    BuiltArena build(const ArenaKey& key, zandrel_subworld04::Subworld04Map map) const {
        BuiltArena built{key, {}, {}, {}, uses};
        zandrel_subworld04::Arenas arenas;
        arenas.insert(std::move(map));
        (void)arenas.free_slot();
        auto entries = arenas.collision_catalog(tree);
        if (!entries) fail("arena walls are refused");
        built.map = std::move(*arenas.remove(key.slot));
        built.catalog = WorldCatalog{std::move(*entries)};
        built.grid = sim::WorldColliderGrid::from_catalog(built.catalog);
        return built;
    }

    void install(BuiltArena& arena) {
        current_key = arena.key;
        current_map = std::move(arena.map);
        app.insert_resource(std::move(arena.catalog));
        app.insert_resource(std::move(arena.grid));
    }
};

Harness& harness() {
    static Harness built;
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    h.reset();
    engine::App& app = h.app;
    Bytes in(data, size);

    ArenaKey key;
    key.slot = in.take<std::uint16_t>();
    key.room_x = in.take<std::uint32_t>();
    key.room_y = in.take<std::uint32_t>();
    const zandrel_subworld04::Subworld04Map& map = h.use_arena(key);
    (void)map.open_ground_position(in.take<std::uint64_t>(), in.take<std::int32_t>());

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
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        const bool changed = std::memcmp(velocity, &s.velocity, sizeof s.velocity) != 0;
        if (changed && !velocity_finite) fail("blocking wrote a non-finite velocity");
    }
    return 0;
}
