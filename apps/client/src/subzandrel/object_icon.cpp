// Object icons, icon geometry and the merged icon mesh of the Overworld.
#include "zandrel_client/subzandrel/object_icon.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace zandrel_client::subzandrel {
namespace {

using tessary::RuntimeComponent;

// Axis-aligned bounds of a point set. The extent is the longer side, so scaling by it fits the
// whole shape without distorting it.
struct Box {
    glm::vec2 lo;
    glm::vec2 hi;
    float extent() const { return std::max(hi.x - lo.x, hi.y - lo.y); }
    glm::vec2 centre() const { return (lo + hi) * 0.5f; }
};

// Callers pass at least one point.
Box bounds(const std::vector<glm::vec2>& points) {
    // Starting from a real point rather than from zero keeps the origin out of the box when the
    // shape lies away from it.
    Box box{points.front(), points.front()};
    for (const glm::vec2 p : points) {
        box.lo = {std::min(box.lo.x, p.x), std::min(box.lo.y, p.y)};
        box.hi = {std::max(box.hi.x, p.x), std::max(box.hi.y, p.y)};
    }
    return box;
}

// Subtracts before scaling, so `centre` ends up on the origin whatever the scale.
void place(std::vector<glm::vec2>& points, glm::vec2 centre, float scale) {
    for (glm::vec2& p : points) p = (p - centre) * scale;
}

}  // namespace

// Merges the filled components into one vertex list with a colour per vertex, then fits it around
// the origin with its longer side equal to kIconExtent. Fails if a component cannot be appended,
// if there are no vertices, or if all of them coincide.
engine::Result<ObjectIcon, TessaryAssetError> ObjectIcon::from_manifest(const RuntimeManifest& manifest,
                                                                        std::string_view name) {
    ObjectIcon icon;
    const auto filled = tessary::filled_by_layer(manifest.components);
    for (std::size_t i = 0; i < filled.size(); ++i) {
        const RuntimeComponent& c = *filled[i];
        // The colour is chosen by the position in the filled list, not in the manifest, so a
        // change to the order or filtering of that list recolours icons.
        const glm::vec4 colour = linear_colour(zandrel_content::colors::component_rgb(name, i));
        const auto world = tessary::component_world_transform(c, manifest.components);
        // The helper may append a repeated mesh, so the colours are counted from the growth of the
        // vertex list rather than from the component's own vertex count.
        const std::size_t before = icon.positions.size();
        auto added =
            tessary::append_repeated_mesh(icon.positions, icon.indices, c.mesh->vertices, c.mesh->indices,
                                          world, c.local_pivot, manifest.asset_pivot, {0.0f, 0.0f});
        if (!added) return engine::Err(std::move(added).error());
        icon.colors.insert(icon.colors.end(), icon.positions.size() - before, colour);
    }
    // Has to come before bounds(), which reads the first point.
    if (icon.positions.empty())
        return engine::Err(TessaryAssetError(fmt::format("object '{}' has nothing to draw", name)));
    const Box box = bounds(icon.positions);
    // Both sides are zero here, and the scale below would divide by zero. A shape that is flat in
    // one direction only still passes.
    if (box.extent() <= 0.0f)
        return engine::Err(TessaryAssetError(fmt::format("object '{}' has no area", name)));
    // A box from (2, 1) to (6, 3) has centre (4, 2) and extent 4, so its lower corner lands at
    // (−0.5, −0.25) times kIconExtent.
    place(icon.positions, box.centre(), kIconExtent / box.extent());
    return icon;
}

// Produces separate fill and contour parts in place of a coloured mesh. The fill is required; a
// contour that cannot be built is simply left out.
engine::Result<IconGeometry, TessaryAssetError> IconGeometry::from_manifest(const RuntimeManifest& manifest) {
    // A copy, because the components are sorted below and the caller's manifest must keep its
    // order.
    RuntimeManifest layered;
    layered.asset_key = manifest.asset_key;
    layered.asset_pivot = manifest.asset_pivot;
    layered.components = manifest.components;
    // Stable, so components with an equal z_index keep their manifest order.
    std::stable_sort(
        layered.components.begin(), layered.components.end(),
        [](const RuntimeComponent& a, const RuntimeComponent& b) { return a.z_index < b.z_index; });
    auto fill = tessary::flat_asset_parts(layered, tessary::PartKind::Fill);
    if (!fill) return engine::Err(std::move(fill).error());
    const Box box = bounds(fill->points);
    if (box.extent() <= 0.0f) return engine::Err(TessaryAssetError("icon Asset has no area"));
    auto contour = tessary::flat_asset_parts(layered, tessary::PartKind::Contour);
    IconGeometry geometry{std::move(fill).value(), std::nullopt};
    if (contour) geometry.contour = std::move(contour).value();
    const float scale = kIconExtent / box.extent();
    place(geometry.fill.points, box.centre(), scale);
    // The contour is placed with the fill's centre and scale, not its own bounds; otherwise the
    // outline would shift against the shape it surrounds.
    if (geometry.contour) place(geometry.contour->points, box.centre(), scale);
    return geometry;
}

// Adds two triangles that share the diagonal from the first to the third corner. (x, y) is the
// lower corner. With 8 vertices already present the indices are 8, 9, 10 and 8, 10, 11.
void ObjectMeshBuilder::push_rectangle(float x, float y, float width, float height,
                                       zandrel_content::colors::Rgb colour) {
    // Read before the vertices are added, since the new indices count from the old end of the
    // list.
    const auto base = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}});
    colors.insert(colors.end(), 4, linear_colour(colour));
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// (x, y) becomes the icon's centre, because icon points lie around the origin. The icon's indices
// start at 0 and are shifted past the vertices already in the builder.
void ObjectMeshBuilder::push_icon(const ObjectIcon& icon, float x, float y) {
    const auto base = static_cast<std::uint32_t>(positions.size());
    for (const glm::vec2 p : icon.positions) positions.emplace_back(p.x + x, p.y + y);
    colors.insert(colors.end(), icon.colors.begin(), icon.colors.end());
    for (const std::uint32_t i : icon.indices) indices.push_back(i + base);
}

// The colours run parallel to the positions; both push methods add one colour per vertex, and the
// mesh depends on that.
engine::Mesh ObjectMeshBuilder::build() const {
    engine::Mesh mesh = tessary::mesh_from_parts(positions, indices);
    mesh.colours = colors;
    return mesh;
}

// Looks among the props first and then the terrain, so a prop wins where both have the key. An
// unknown key and a failed build both give an empty result, which build_template turns into a
// plain square.
std::optional<ObjectIcon> object_icon(const RuntimeContent& content, std::string_view asset_key) {
    const RuntimeManifest* manifest = content.prop(asset_key);
    if (manifest == nullptr) manifest = content.terrain(asset_key);
    if (manifest == nullptr) return std::nullopt;
    auto icon = ObjectIcon::from_manifest(*manifest, asset_key);
    if (!icon) {
        engine::log::debug("zandrel_client::subzandrel",
                           {{"asset_key", asset_key}, {"error", icon.error().text()}},
                           "an object has no geometry yet, drawn as a square");
        return std::nullopt;
    }
    return std::move(icon).value();
}

// Unlike object_icon this searches only the props, and a manifest that cannot be built is logged
// as an error.
std::optional<IconGeometry> prop_icon(const tessary::CharacterAssetLibrary& library,
                                      std::string_view asset_key) {
    const RuntimeManifest* manifest = library.prop(asset_key);
    if (manifest == nullptr) return std::nullopt;
    auto geometry = IconGeometry::from_manifest(*manifest);
    if (!geometry) {
        engine::log::error("zandrel_client::subzandrel",
                           {{"asset_key", asset_key}, {"error", geometry.error().text()}},
                           "cannot build a tile icon");
        return std::nullopt;
    }
    return std::move(geometry).value();
}

// Spawns the icon as a single entity centred on the world origin at depth z; moving it is up to
// the caller. Each call adds a new mesh and a new material to the stores, so nothing is shared
// between calls.
std::vector<engine::Entity> spawn_object_icon(engine::Commands& commands, const ObjectIcon& icon, float z,
                                              engine::AssetStore<engine::Mesh>& meshes,
                                              engine::AssetStore<engine::ColourMaterial>& materials) {
    ObjectMeshBuilder builder;
    builder.push_icon(icon, 0.0f, 0.0f);
    const auto mesh = meshes.add(builder.build());
    const auto material = materials.add(engine::ColourMaterial{
        engine::Colour::white(), engine::AlphaMode::Opaque, glm::mat3(1.0f), std::nullopt});
    const engine::Entity entity =
        commands
            .spawn(engine::Mesh2d{mesh}, engine::ColourMaterial2d{material},
                   engine::Transform::from_xyz(0.0f, 0.0f, z), engine::Visibility::Inherited,
                   engine::LayerMask::of({kOverworldLayer}))
            .id();
    return {entity};
}

}  // namespace zandrel_client::subzandrel
