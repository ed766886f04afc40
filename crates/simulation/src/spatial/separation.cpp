// Separation of characters from each other (shared by movement mass) and from the world's colliders
// (limited per tick). Everything is measured before anything moves.
#include "zandrel_simulation/spatial/separation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "posing.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_content::derived::CharacterCollisionGeometryCatalog;
using zandrel_content::derived::WorldCollisionGeometryCatalog;
using zandrel_world_data::movement::WorldPosition;

bool finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Adds `offset` to the position unless that would leave it non-finite.
void move_by(const engine::Mut<WorldPosition>& position, glm::vec2 offset) {
    // Both axes are computed before the write, so a sum that overflows on one axis leaves the
    // whole position as it was rather than moving it along the other.
    const WorldPosition& old = position.get();
    const WorldPosition moved{old.x + offset.x, old.y + offset.y};
    if (!std::isfinite(moved.x) || !std::isfinite(moved.y)) return;
    *position = moved;
}

}  // namespace

// InvalidRate leaves the switch for the return below it, so every value of `kind` yields a text.
std::string_view SeparationConfigError::text() const {
    switch (kind) {
        case Kind::ZeroTickRate:
            return "simulation tick rate must be greater than zero";
        case Kind::InvalidRate:
            break;
    }
    return "world separation rate must be finite and greater than zero";
}

std::string SeparationConfigError::debug() const {
    return kind == Kind::ZeroTickRate ? "ZeroTickRate" : "InvalidRate";
}

// The tick rate is checked first, so when both arguments are bad the caller gets ZeroTickRate.
// That check also keeps zero out of the division.
engine::Result<WorldSeparationStep, SeparationConfigError> WorldSeparationStep::from_rate(
    float meters_per_second, std::uint32_t ticks_per_second) {
    if (ticks_per_second == 0)
        return engine::Err(SeparationConfigError{SeparationConfigError::Kind::ZeroTickRate});
    if (!std::isfinite(meters_per_second) || !(meters_per_second > 0.0f)) {
        return engine::Err(SeparationConfigError{SeparationConfigError::Kind::InvalidRate});
    }
    // The result is metres per tick: 3 m/s at 60 ticks per second gives 0.05.
    return WorldSeparationStep{meters_per_second / static_cast<float>(ticks_per_second)};
}

// Collects the characters that can be posed, orders them by actor id, sums a correction for each
// over all its overlapping pairs, and writes positions only in the last loop. Poses and boxes
// therefore stay those of the start of the tick throughout the pair loop.
void separate_overlapping_characters(engine::Res<CharacterCollisionGeometryCatalog> characters,
                                     SeparableActors actors) {
    if (characters->geometry_by_character.empty()) return;

    struct Entry {
        ResolvedActor actor;
        engine::Mut<WorldPosition> position;
        // Sum of the pushes from all pairs this character takes part in.
        glm::vec2 correction{0.0f, 0.0f};
    };
    std::vector<Entry> resolved;
    detail::CollisionPoser poser(*characters);
    for (auto [entity, actor_id, selected, facing, mass, position, subworld] : actors) {
        // The mass later serves as a divisor and a weight, so a zero, negative, infinite or NaN
        // mass leaves the character out entirely: it neither pushes nor is pushed.
        if (!std::isfinite(mass.movement) || !(mass.movement > 0.0f)) continue;
        const WorldPosition& at = position.get();
        const auto placed = poser.pose(selected, {at.x, at.y}, facing, subworld);
        if (!placed) continue;
        resolved.push_back(Entry{ResolvedActor{entity, placed->geometry, actor_id.value, placed->pose,
                                               placed->bounds, mass.movement},
                                 position});
    }
    // Float sums depend on their order, and a pair's order decides which one is `first`. Sorting
    // by actor id makes both independent of the order the query yields; equal ids keep the query's
    // order.
    std::stable_sort(resolved.begin(), resolved.end(),
                     [](const Entry& a, const Entry& b) { return a.actor.actor_id < b.actor.actor_id; });

    // Each character placed once, on its first touching neighbour, however many it is measured against. The
    // placed shapes are kept from tick to tick (each placed anew before use), so that placing stops
    // allocating.
    thread_local std::vector<std::vector<PlacedComponent>> placed;
    // Only ever grows, so entries past `resolved.size()` may hold shapes of an earlier, larger
    // tick; `shapes_of` is called with indices into `resolved` only.
    if (placed.size() < resolved.size()) placed.resize(resolved.size());
    std::vector<bool> is_placed(resolved.size(), false);
    const auto shapes_of = [&](std::size_t h) -> std::span<const PlacedComponent> {
        // The flags are new on each call while the shapes persist, so a false flag means the
        // stored shapes are stale and must be overwritten before use.
        if (!is_placed[h]) {
            place_components(resolved[h].actor.geometry->shapes, resolved[h].actor.transform, placed[h]);
            is_placed[h] = true;
        }
        return placed[h];
    };

    // Starting `i` at `h + 1` visits each pair once and never compares a character with itself, so
    // the two spans below refer to different vectors.
    for (std::size_t h = 0; h < resolved.size(); ++h) {
        const ResolvedActor& first = resolved[h].actor;
        for (std::size_t i = h + 1; i < resolved.size(); ++i) {
            const ResolvedActor& second = resolved[i].actor;
            // The box test comes before `shapes_of`, so a character whose box touches no other is
            // never placed.
            if (!first.bounds.touches(second.bounds)) continue;
            if (first.geometry->shapes.empty() || second.geometry->shapes.empty()) continue;
            const std::optional<Separation> way_out = character_separation(shapes_of(h), shapes_of(i));
            if (!way_out || !(way_out->depth > 0.0f)) continue;
            const float total = first.mass + second.mass;
            // Two finite masses can still add up to infinity, which would turn the shares into
            // zero.
            if (!std::isfinite(total) || !(total > 0.0f)) continue;
            const float push = way_out->depth + kSeparationClearance;
            if (!std::isfinite(push)) continue;
            // The lighter one gives way more: each moves by the other's share of the total mass.
            const float share = second.mass / total * push;
            // Taken as the remainder so that both parts together make up the push. With masses 1
            // and 3 and a push of 0.4, the first moves 0.3 along the direction and the second 0.1
            // against it.
            const float rest = push - share;
            const glm::vec2 direction = way_out->direction;
            resolved[h].correction = glm::vec2{resolved[h].correction.x + direction.x * share,
                                               resolved[h].correction.y + direction.y * share};
            resolved[i].correction = glm::vec2{resolved[i].correction.x - direction.x * rest,
                                               resolved[i].correction.y - direction.y * rest};
        }
    }

    for (const Entry& entry : resolved) {
        const glm::vec2 c = entry.correction;
        // Pushes from opposite sides can cancel out; such a character's position is not written at
        // all.
        if (!finite(c) || (c.x == 0.0f && c.y == 0.0f)) continue;
        move_by(entry.position, c);
    }
}

// Handles each body on its own: the grid narrows down the colliders, the pushes out of them are
// summed from the starting pose, and the capped sum is applied at once. Moving inside the loop is
// fine here because bodies are measured only against the world, not against each other.
void separate_characters_from_world(engine::Res<WorldSeparationStep> step,
                                    engine::Res<CharacterCollisionGeometryCatalog> characters,
                                    engine::Res<WorldCollisionGeometryCatalog> world,
                                    engine::Res<WorldColliderGrid> grid, SeparableBodies bodies) {
    if (characters->geometry_by_character.empty() || world->geometries.empty()) return;
    const auto& entries = world->geometries;
    const float limit = step->meters_per_tick;
    std::vector<std::uint32_t> scratch;
    thread_local std::vector<PlacedComponent> body;  // kept from tick to tick, placed anew for each
    // Shared by all bodies of this call, so a collider near several of them is placed once.
    detail::WorldPlacements colliders(entries);
    detail::CollisionPoser poser(*characters);
    for (auto [selected, facing, position, subworld] : bodies) {
        const WorldPosition& at = position.get();
        const auto placed = poser.pose(selected, {at.x, at.y}, facing, subworld);
        if (!placed) continue;

        grid->candidates(placed->bounds, scratch);
        if (scratch.empty()) continue;
        place_components(placed->geometry->shapes, placed->pose, body);
        glm::vec2 total{0.0f, 0.0f};
        for (const std::uint32_t index : scratch) {
            // `at` indexes its slots without a check, so the bound has to be tested here.
            if (index >= entries.size()) continue;
            const std::optional<Separation> way_out = component_set_separation(body, colliders.at(index));
            if (!way_out || !(way_out->depth > 0.0f)) continue;
            const float push = way_out->depth + kSeparationClearance;
            total = glm::vec2{total.x + way_out->direction.x * push, total.y + way_out->direction.y * push};
        }
        if (!finite(total) || (total.x == 0.0f && total.y == 0.0f)) continue;
        const float length = std::sqrt(total.x * total.x + total.y * total.y);
        // Both axes are scaled alike, which keeps the direction: with a limit of 0.05, a total of
        // (0.3, 0.4) has length 0.5 and becomes (0.03, 0.04).
        if (length > limit) {
            // A deep overlap is resolved over several ticks rather than in one jump.
            const float scale = limit / length;
            total = glm::vec2{total.x * scale, total.y * scale};
        }
        move_by(position, total);
    }
}

}  // namespace zandrel_simulation
