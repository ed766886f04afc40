// Movement blocking: every mover is judged against world colliders and against the others' current and
// moved poses, all taken before any velocity of this run was changed.
#include "zandrel_simulation/spatial/blocking.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/ecs/ecs.hpp"
#include "posing.hpp"
#include "zandrel_simulation/movement.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_content::derived::CharacterCollisionGeometryCatalog;
using zandrel_content::derived::PlacedCollisionGeometry;
using zandrel_content::derived::WorldCollisionGeometryCatalog;
using zandrel_world_data::movement::MovementVelocity;

PosedCollider shifted(const PosedCollider& collider, glm::vec2 offset) {
    PosedCollider moved = collider;
    moved.transform.translation = collider.transform.translation + offset;
    moved.bounds = collider.bounds.shifted(offset);
    return moved;
}

float dot(glm::vec2 a, glm::vec2 b) { return a.x * b.x + a.y * b.y; }

struct Mover {
    PosedCollider current;
    std::uint32_t current_index;  // the poses in the posed list, placed once for every search
    std::uint32_t moved_index;
    glm::vec2 displacement;
    engine::Mut<MovementVelocity> velocity;
};

// The posed colliders filed by the 4 m cells their boxes touch, so that a query looks at its neighbours
// instead of the whole crowd. It answers list indices in ascending order, so the search visits the
// neighbours in list order exactly as a walk over the whole list would.
class PosedIndex {
  public:
    explicit PosedIndex(std::span<const PosedCollider> posed) : count_(posed.size()) {
        // A small crowd is cheaper to walk whole than to file; the answer is a superset either way.
        if (count_ <= kWalkWholeBelow) return;
        for (std::uint32_t i = 0; i < posed.size(); ++i) {
            const std::optional<CellRange> range = cell_range(posed[i].bounds);
            if (!range) {
                wide_.push_back(i);
                continue;
            }
            for (std::int64_t row = range->low.row; row <= range->high.row; ++row) {
                for (std::int64_t column = range->low.column; column <= range->high.column; ++column) {
                    cells_[cell(column, row)].push_back(i);
                }
            }
        }
    }

    // Every index whose box may touch `box`, ascending and unique; the caller still tests the boxes.
    void nearby(const Aabb& box, std::vector<std::uint32_t>& out) const {
        out.clear();
        const std::optional<CellRange> range = count_ <= kWalkWholeBelow ? std::nullopt : cell_range(box);
        if (!range) {
            for (std::uint32_t i = 0; i < count_; ++i) out.push_back(i);
            return;
        }
        out.insert(out.end(), wide_.begin(), wide_.end());
        for (std::int64_t row = range->low.row; row <= range->high.row; ++row) {
            for (std::int64_t column = range->low.column; column <= range->high.column; ++column) {
                const auto found = cells_.find(cell(column, row));
                if (found != cells_.end()) out.insert(out.end(), found->second.begin(), found->second.end());
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    struct CellRange {
        GridCell low;
        GridCell high;
    };

    // Characters are a metre or two across; a box over more cells than this is filed as wide and offered
    // to every query (and a wide query looks at everyone), which keeps the filing small whatever comes.
    static constexpr std::int64_t kMaxCellsPerBox = 16;
    // Up to this many poses every query gets every index.
    static constexpr std::size_t kWalkWholeBelow = 64;

    static std::optional<CellRange> cell_range(const Aabb& box) {
        const GridCell low = WorldColliderGrid::cell_of(box.min);
        const GridCell high = WorldColliderGrid::cell_of(box.max);
        const std::int64_t columns = std::int64_t{high.column} - low.column + 1;
        const std::int64_t rows = std::int64_t{high.row} - low.row + 1;
        if (columns > kMaxCellsPerBox || rows > kMaxCellsPerBox || columns * rows > kMaxCellsPerBox) {
            return std::nullopt;
        }
        return CellRange{low, high};
    }

    static GridCell cell(std::int64_t column, std::int64_t row) {
        return GridCell{static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)};
    }

    std::unordered_map<GridCell, std::vector<std::uint32_t>, GridCellHash> cells_;
    std::vector<std::uint32_t> wide_;
    std::size_t count_;
};

// A posed collider with its shapes placed by its pose.
struct PlacedPose {
    const PosedCollider* posed;
    std::span<const PlacedComponent> shapes;
};

// The search of `deepest_separation`; `visit_others` calls its argument with each other placed pose to
// consider, in list order.
template <class VisitOthers>
std::optional<Separation> deepest_of(const PlacedPose& subject,
                                     const std::vector<PlacedCollisionGeometry>& world,
                                     detail::WorldPlacements& colliders, const WorldColliderGrid& grid,
                                     std::vector<std::uint32_t>& scratch, VisitOthers&& visit_others) {
    std::optional<Separation> deepest;
    const auto keep = [&](const std::optional<Separation>& found) {
        if (found && (!deepest || deeper_than(*found, *deepest))) deepest = found;
    };
    const PosedCollider& posed = *subject.posed;
    grid.candidates(posed.bounds, scratch);
    for (const std::uint32_t index : scratch) {
        if (index >= world.size()) continue;
        const PlacedComponent& entry = colliders.at(index);
        for (const PlacedComponent& component : subject.shapes) {
            keep(component_set_separation(std::span(&component, 1), entry));
        }
    }
    visit_others([&](const PlacedPose& other) {
        if (other.posed->entity == posed.entity || !other.posed->bounds.touches(posed.bounds)) return;
        keep(character_separation(subject.shapes, other.shapes));
    });
    return deepest;
}

}  // namespace

std::optional<Separation> deepest_separation(const PosedCollider& subject,
                                             std::span<const PosedCollider> posed,
                                             const std::vector<PlacedCollisionGeometry>& world,
                                             const WorldColliderGrid& grid,
                                             std::vector<std::uint32_t>& scratch) {
    detail::WorldPlacements colliders(world);
    std::vector<PlacedComponent> subject_shapes;
    place_components(subject.geometry->shapes, subject.transform, subject_shapes);
    std::vector<PlacedComponent> other_shapes;
    return deepest_of({&subject, subject_shapes}, world, colliders, grid, scratch, [&](const auto& visit) {
        for (const PosedCollider& other : posed) {
            if (other.entity == subject.entity || !other.bounds.touches(subject.bounds)) continue;
            place_components(other.geometry->shapes, other.transform, other_shapes);
            visit(PlacedPose{&other, other_shapes});
        }
    });
}

void block_colliding_movement(engine::Res<MovementStep> step,
                              engine::Res<CharacterCollisionGeometryCatalog> characters,
                              engine::Res<WorldCollisionGeometryCatalog> world,
                              engine::Res<WorldColliderGrid> grid, BlockableMovers movers) {
    if (characters->geometry_by_character.empty()) return;
    const float seconds_per_tick = step->seconds_per_tick;

    // The run's buffers are kept from tick to tick so that a tick allocates nothing once they have grown.
    thread_local std::vector<PosedCollider> posed;
    thread_local std::vector<Mover> moving;
    posed.clear();
    moving.clear();
    detail::CollisionPoser poser(*characters);
    for (auto [entity, selected, position, facing, velocity, subworld] : movers) {
        const auto placed = poser.pose(selected, {position.x, position.y}, facing, subworld);
        if (!placed) continue;
        const PosedCollider current{entity, placed->geometry, placed->pose, placed->bounds};
        const MovementVelocity& v = velocity.get();
        const glm::vec2 displacement{v.x * seconds_per_tick, v.y * seconds_per_tick};
        if (std::isfinite(displacement.x) && std::isfinite(displacement.y) &&
            (displacement.x != 0.0f || displacement.y != 0.0f)) {
            const auto moved_index = static_cast<std::uint32_t>(posed.size());
            posed.push_back(shifted(current, displacement));
            moving.push_back(Mover{current, moved_index + 1, moved_index, displacement, velocity});
        }
        posed.push_back(current);
    }

    if (moving.empty()) return;

    const PosedIndex index(posed);
    thread_local std::vector<std::uint32_t> scratch;
    thread_local std::vector<std::uint32_t> neighbours;
    const auto& entries = world->geometries;
    thread_local detail::WorldPlacements colliders;
    colliders.reset(entries);
    // Every pose placed once, on first use, however many movers meet it. The placed shapes are kept from
    // tick to tick (each placed anew before use), so that placing stops allocating.
    thread_local std::vector<std::vector<PlacedComponent>> placed;
    thread_local std::vector<PlacedComponent> slid_shapes;
    if (placed.size() < posed.size()) placed.resize(posed.size());
    thread_local std::vector<bool> is_placed;
    is_placed.assign(posed.size(), false);
    const auto placed_pose = [&](std::uint32_t i) {
        if (!is_placed[i]) {
            place_components(posed[i].geometry->shapes, posed[i].transform, placed[i]);
            is_placed[i] = true;
        }
        return PlacedPose{&posed[i], placed[i]};
    };
    const auto deepest = [&](const PlacedPose& subject) {
        index.nearby(subject.posed->bounds, neighbours);
        return deepest_of(subject, entries, colliders, *grid, scratch, [&](const auto& visit) {
            for (const std::uint32_t i : neighbours) {
                const PosedCollider& other = posed[i];
                if (other.entity == subject.posed->entity || !other.bounds.touches(subject.posed->bounds))
                    continue;
                visit(placed_pose(i));
            }
        });
    };
    const auto stop = [](const engine::Mut<MovementVelocity>& velocity) {
        *velocity = MovementVelocity{0.0f, 0.0f};
    };
    for (Mover& mover : moving) {
        const glm::vec2 d = mover.displacement;
        const std::optional<Separation> after = deepest(placed_pose(mover.moved_index));
        if (!after || after->depth == 0.0f) continue;

        const std::optional<Separation> now = deepest(placed_pose(mover.current_index));
        if (now && now->depth > 0.0f) {
            // Already inside something: leaving is allowed, going deeper is not; pushing out is the
            // separation's job.
            if (dot(d, now->direction) < 0.0f) stop(mover.velocity);
            continue;
        }

        const float k = dot(d, after->direction);
        if (k >= 0.0f) {
            stop(mover.velocity);
            continue;
        }
        const glm::vec2 slide{d.x - after->direction.x * k, d.y - after->direction.y * k};
        if (slide.x * slide.x + slide.y * slide.y <= 0.0f) {
            stop(mover.velocity);
            continue;
        }
        const PosedCollider slid_pose = shifted(mover.current, slide);
        place_components(slid_pose.geometry->shapes, slid_pose.transform, slid_shapes);
        const std::optional<Separation> slid = deepest(PlacedPose{&slid_pose, slid_shapes});
        if (slid && slid->depth > 0.0f) {
            stop(mover.velocity);
        } else {
            *mover.velocity = MovementVelocity{slide.x / seconds_per_tick, slide.y / seconds_per_tick};
        }
    }
}

}  // namespace zandrel_simulation
