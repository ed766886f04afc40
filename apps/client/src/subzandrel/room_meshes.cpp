// The meshes a room's objects are drawn with: flat rectangles per run of equal objects, merged icon blocks,
// and the room's object list that both are cached by.
#include <array>
#include <functional>

#include "engine/ecs/ecs.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_content/colors.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_client::subzandrel {
namespace {

constexpr std::size_t kRowTiles = static_cast<std::size_t>(kRoomWidth);
constexpr std::size_t kBlockWidth = 5;
constexpr std::size_t kBlockHeight = 3;
// Division rounded up, so a narrower last column still gets a block: 23 tiles would need 5
// columns, the last one 3 wide.
constexpr std::size_t kBlockColumns = (kRowTiles + kBlockWidth - 1) / kBlockWidth;
constexpr std::size_t kBlockRows = (kRoomTiles / kRowTiles + kBlockHeight - 1) / kBlockHeight;

RoomMesh add_mesh(const ObjectMeshBuilder& builder, engine::AssetStore<engine::Mesh>& meshes) {
    // Three indices make a triangle. The count travels with the mesh so that each entity drawn
    // from it can report its load.
    const auto triangles = static_cast<std::uint32_t>(builder.indices.size() / 3);
    return RoomMesh{meshes.add(builder.build()), triangles};
}

}  // namespace

// Depends on order, so the same objects on different tiles normally hash differently. Collisions
// are left to the map's equality check.
std::size_t ObjectListHash::operator()(const ObjectList& list) const {
    std::size_t hash = list.size();
    for (const auto& name : list) {
        // An empty tile mixes in a fixed value of its own, so gaps and their positions count as
        // well.
        const std::size_t h = name ? std::hash<std::string_view>{}(*name) : 0x9e3779b97f4a7c15ull;
        hash = (hash ^ h) * 0x100000001b3ull;
    }
    return hash;
}

// Lists the room row by row: tile (i, j) is at index j × kRoomWidth + i. flat_objects and
// build_template both recover positions from the index and rely on this order.
ObjectList object_list(RoomCoord room) {
    ObjectList list;
    list.reserve(kRoomTiles);
    // Rooms outside i32 tile range have no objects anyway; the caller keeps rooms within 0 … 99.
    const std::int64_t x0 = std::int64_t{kRoomWidth} * room.x;
    const std::int64_t y0 = std::int64_t{kRoomHeight} * room.y;
    for (std::int32_t j = 0; j < kRoomHeight; ++j)
        for (std::int32_t i = 0; i < kRoomWidth; ++i)
            list.push_back(zandrel_subzandrel::world_map::object_at(static_cast<std::int32_t>(x0 + i),
                                                                    static_cast<std::int32_t>(y0 + j)));
    return list;
}

// Merges neighbouring equal objects of a row into one rectangle to save triangles. A row A A _ B
// gives a rectangle of width 2 at x = 0 and one of width 1 at x = 3. Returns nothing for a room
// without objects.
std::optional<RoomMesh> flat_objects(const ObjectList& list, engine::AssetStore<engine::Mesh>& meshes) {
    ObjectMeshBuilder builder;
    for (std::size_t row = 0; row * kRowTiles < list.size(); ++row) {
        const std::size_t begin = row * kRowTiles;
        // Runs stop at the end of the row, and a last row that is cut short is accepted.
        const std::size_t end = std::min(begin + kRowTiles, list.size());
        std::size_t x = begin;
        while (x < end) {
            if (!list[x]) {
                ++x;
                continue;
            }
            const std::string_view name = *list[x];
            // An empty tile never equals a name, so a gap ends the run.
            std::size_t x1 = x + 1;
            while (x1 < end && list[x1] == name) ++x1;
            // Coordinates are relative to the room's corner, which lets rooms with equal lists
            // share the mesh.
            builder.push_rectangle(static_cast<float>(x - begin), static_cast<float>(row),
                                   static_cast<float>(x1 - x), 1.0f,
                                   zandrel_content::colors::object_rgb(name));
            x = x1;
        }
    }
    if (builder.positions.empty()) return std::nullopt;
    return add_mesh(builder, meshes);
}

std::vector<RoomMesh> build_template(const ObjectList& list, IconCache& icons,
                                     const tessary::CharacterAssetLibrary& library,
                                     engine::AssetStore<engine::Mesh>& meshes) {
    // The names are views into `list`, so a Tile must not outlive this call.
    struct Tile {
        std::string_view name;
        std::uint32_t x, y;
    };
    std::array<std::vector<Tile>, kBlockColumns * kBlockRows> blocks;
    // The second limit keeps the block index inside the array even if the list is too long.
    for (std::size_t k = 0; k < list.size() && k < kRoomTiles; ++k) {
        if (!list[k]) continue;
        const auto x = static_cast<std::uint32_t>(k % kRowTiles);
        const auto y = static_cast<std::uint32_t>(k / kRowTiles);
        // Blocks are numbered column by column: tile (12, 7) falls in column 2, row 2, so index 2
        // × kBlockRows + 2.
        blocks[(x / kBlockWidth) * kBlockRows + y / kBlockHeight].push_back({*list[k], x, y});
    }
    std::vector<RoomMesh> out;
    for (const auto& block : blocks) {
        if (block.empty()) continue;
        ObjectMeshBuilder builder;
        for (const Tile& tile : block) {
            auto found = icons.find(tile.name);
            // An empty result is cached too, so an object without an icon is looked up and logged
            // once per cache, not once per tile.
            if (found == icons.end())
                found = icons.emplace(std::string(tile.name), object_icon(library.content, tile.name)).first;
            const float x = static_cast<float>(tile.x);
            const float y = static_cast<float>(tile.y);
            // An icon is placed by its centre, hence the half tile; the square below is placed by
            // its corner.
            if (found->second)
                builder.push_icon(*found->second, x + 0.5f, y + 0.5f);
            else
                builder.push_rectangle(x, y, 1.0f, 1.0f, zandrel_content::colors::object_rgb(tile.name));
        }
        out.push_back(add_mesh(builder, meshes));
    }
    return out;
}

}  // namespace zandrel_client::subzandrel
