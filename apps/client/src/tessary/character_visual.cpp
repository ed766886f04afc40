// Building a character's entity tree: component entities, fills, outlines, pupils and nested components.
#include "zandrel_client/tessary/character_visual.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/eyes/eye_geometry.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/tessary/component_transform.hpp"
#include "zandrel_client/tessary/flat_parts.hpp"
#include "zandrel_client/tessary/hammer_visual.hpp"
#include "zandrel_client/tessary/mesh.hpp"
#include "zandrel_content/colors.hpp"

namespace zandrel_client::tessary {
namespace {

using eyes::EyeCollider;

// The largest f32 below one: a pupil may never cover the whole eye.
constexpr float kLargestRatio = 0.99999988f;

engine::Transform to_engine(const ComponentTransform& t) { return {t.translation, t.rotation, t.scale}; }

// The number is the layer number from component_numbers, not the index in the manifest.
// linear_colour has already converted the bytes, so the result must go through Colour::linear and
// not Colour::srgb, which would convert twice.
engine::Colour component_colour(std::string_view character, std::uint32_t number) {
    const glm::vec4 c = linear_colour(zandrel_content::colors::component_rgb(character, number));
    return engine::Colour::linear(c.r, c.g, c.b, c.a);
}

// Takes over the paper fill's other settings and replaces the colour alone.
engine::ColourMaterial fill_material_of(engine::Colour colour) {
    engine::ColourMaterial material = paper::fill_material();
    material.colour = colour;
    return material;
}

engine::ColourMaterial pupil_material() {
    return {engine::Colour::srgb(0.01f, 0.008f, 0.01f), engine::AlphaMode::Opaque, glm::mat3(1.0f),
            std::nullopt};
}

// Vertices stay at depth zero; the layer depth comes from the transform of the entity that draws
// the mesh.
engine::Mesh nested_mesh(std::span<const glm::vec2> vertices, std::span<const std::uint32_t> indices) {
    std::vector<glm::vec3> positions;
    positions.reserve(vertices.size());
    for (const glm::vec2 v : vertices) positions.emplace_back(v, 0.0f);
    return mesh_from_parts_3d(positions, indices);
}

// The mage sizes its pupil from its own eye and keeps a share of that radius from the rim.
std::optional<EyeCollider> mage_region_collider(const zandrel_content::manifest::RuntimeRegionMesh& region,
                                                float a, float edge_clearance_ratio) {
    // The area ratio must lie strictly between zero and one, and the comparison is false for NaN
    // as well.
    if (!(std::isfinite(a) && a > 0.0f && a < 1.0f)) return std::nullopt;
    if (!(std::isfinite(edge_clearance_ratio) && edge_clearance_ratio >= 0.0f &&
          edge_clearance_ratio <= 1.0f))
        return std::nullopt;
    // Indices are read in threes, so a count that leaves a partial triangle is refused.
    if (region.indices.empty() || region.indices.size() % 3 != 0) return std::nullopt;
    auto triangles = eyes::region_triangles(region.vertices, region.indices);
    if (!triangles) return std::nullopt;
    float area = 0.0f;
    for (const auto& t : *triangles) {
        const glm::vec2 u = t[1] - t[0], v = t[2] - t[0];
        // Half the cross product of two edges is the triangle's signed area. The absolute value
        // keeps triangles of opposite winding from cancelling each other.
        area += std::fabs(0.5f * (u.x * v.y - u.y * v.x));
    }
    // A sliver with almost no area gives no usable radius, and a broken vertex shows up here as a
    // sum that is not finite.
    if (!std::isfinite(area) || area <= eyes::kEpsilon) return std::nullopt;
    // Solves pi * r * r = area * a for r, so the pupil covers the share a of the eye. An area of
    // 0.5 with a = 0.2 gives the root of 0.1 / pi, about 0.178.
    const float radius = std::sqrt(area * a / eyes::kPi);
    auto boundary = eyes::region_boundary(region.vertices, region.indices);
    if (!boundary) return std::nullopt;
    // The clearance scales with the radius: a ratio of 0.25 on a radius of 0.178 keeps about
    // 0.045.
    return EyeCollider::from_geometry(std::move(*boundary), std::move(*triangles), radius,
                                      edge_clearance_ratio * radius);
}

// Builds the shape a pupil moves in, in the coordinates of the component's node. An empty result
// means neither the closed region nor the fill mesh gave a collider, and the caller then draws no
// pupil.
std::optional<EyeCollider> eye_collider(const RuntimeComponent& c, const CharacterAssetLibrary& library,
                                        std::string_view character) {
    const bool mage = character == "mage";
    const float size = library.mage_pupil_size_ratio;
    // The mage's size ratio applies to the radius, so it is squared for the area: 0.2 with a size
    // of 1.5 becomes 0.2 * 2.25 = 0.45. The cap keeps large products below one, which
    // mage_region_collider requires.
    const float a = mage ? std::min(library.pupil_area_ratio * (size * size), kLargestRatio)
                         : std::min(library.pupil_area_ratio, kLargestRatio);
    // This is the length derived from the Hammerer's eye. The mage does not use it while its
    // closed region works.
    const float m = library.pupil_collision_radius;
    std::optional<EyeCollider> collider;
    if (c.closed_region_mesh) {
        const auto& region = *c.closed_region_mesh;
        collider = mage ? mage_region_collider(region, a, library.mage_pupil_edge_clearance_ratio)
                        : EyeCollider::from_region_mesh(region.vertices, region.indices, a, m);
    }
    // The fill mesh stands in when the closed region is absent or rejected. A mage's eye then
    // takes the common collision radius too, since the mage's own rule applies to closed regions
    // alone.
    if (!collider && c.mesh)
        collider = EyeCollider::from_region_mesh(c.mesh->vertices, c.mesh->indices, a, m);
    if (!collider) return std::nullopt;
    // The stroke limits the pupil only if none of its runs is closed; a single closed run switches
    // this off. A stroke with no runs passes the test.
    if (c.contour_stroke_mesh &&
        std::none_of(c.contour_stroke_mesh->runs.begin(), c.contour_stroke_mesh->runs.end(),
                     [](const auto& run) { return run.closed; }))
        collider->clip_segments =
            eyes::stroke_centerline_segments(c.contour_stroke_mesh->vertices, c.contour_stroke_mesh->indices);
    // The fill and outline are drawn shifted by minus the local pivot, so the collider gets the
    // same shift to line up with them.
    return EyeCollider::translated(*collider, -c.local_pivot.value_or(glm::vec2{0.0f, 0.0f}));
}

}  // namespace

// Builds the tree from root to orientation to pivot to component nodes, with meshes and nested
// components under the nodes. An unknown id fails before anything is spawned. An error from the
// hammer step arrives after the rest of the tree has been issued to commands.
engine::Result<void, TessaryAssetError> spawn_character_visual(engine::Commands& commands,
                                                               engine::Entity root, VisualStores stores,
                                                               const CharacterAssetLibrary& library,
                                                               const CharacterId& id) {
    const RuntimeManifest* manifest = library.content.character(id);
    if (manifest == nullptr) return engine::Err(TessaryAssetError("missing validated character manifest"));
    const std::string_view character = id.text();
    // The barde gets no pupils, and its eyes keep the ordinary outline depth.
    const bool eyes_treated = character != "barde";

    // Makes a node that draws nothing itself and exists to place its children.
    const auto spawn = [&](engine::Transform transform, engine::Entity parent) {
        const engine::Entity e = commands.spawn(transform, engine::Visibility::Inherited).id();
        commands.set_parent(e, parent);
        return e;
    };
    using MaterialHandle = engine::AssetHandle<engine::ColourMaterial>;
    using MeshHandle = engine::AssetHandle<engine::Mesh>;
    const auto drawn_with = [&](MeshHandle mesh, MaterialHandle material, engine::Transform transform,
                                engine::Entity parent) {
        const engine::Entity e =
            commands
                .spawn(engine::Mesh2d{std::move(mesh)}, engine::ColourMaterial2d{std::move(material)},
                       transform, engine::Visibility::Inherited)
                .id();
        commands.set_parent(e, parent);
        return e;
    };
    const auto drawn = [&](engine::Mesh mesh, MaterialHandle material, engine::Transform transform,
                           engine::Entity parent) {
        return drawn_with(stores.meshes.add(std::move(mesh)), std::move(material), transform, parent);
    };
    // A fill or outline mesh: the one a visual of the character still draws, else built (and shared from
    // then on). part numbers the component, its nested component and the kind.
    const auto part_mesh = [&](std::uint64_t part, const auto& build) -> MeshHandle {
        // Without a shared table each call builds a mesh of its own.
        if (stores.shared == nullptr) return stores.meshes.add(build());
        // The key joins character and part, and the value is a weak handle, so the table does not
        // keep a mesh alive once the last visual using it is gone. Indexing creates an empty entry
        // on first use, which the test below treats as nothing to share.
        auto& shared = stores.shared->meshes[{std::string(character), part}];
        MeshHandle mesh = shared.lock();
        // Both tests are needed: the handle may have expired, or it may still lock while the store
        // no longer holds its mesh.
        if (mesh.is_null() || !stores.meshes.contains(mesh.id())) {
            mesh = stores.meshes.add(build());
            shared = engine::WeakAssetHandle<engine::Mesh>(mesh);
        }
        return mesh;
    };
    // Packs the component into the high 32 bits, the nested number above the lowest bit, and the
    // kind into that bit. Component 2, nested 1, outline gives 2 * 2^32 + 3. Nested number 0 means
    // the component itself, so nested components are passed as k + 1.
    const auto part_of = [](std::size_t component, std::size_t nested, bool outline) {
        return (std::uint64_t{component} << 32) | (std::uint64_t{nested} << 1) | (outline ? 1u : 0u);
    };

    const glm::vec2 body = manifest_body_pivot(*manifest);
    // Everything drawn hangs below this entity, so the character can be turned without changing
    // the root's own transform.
    const engine::Entity orientation =
        commands.spawn(engine::Transform{}, engine::Visibility::Inherited, CharacterVisualOrientation{}).id();
    commands.set_parent(orientation, root);
    // Shifting by minus the asset pivot puts that point at the orientation's origin, which makes
    // it the point the character turns about.
    const engine::Entity pivot = spawn(
        engine::Transform::from_xyz(-manifest->asset_pivot.x, -manifest->asset_pivot.y, 0.0f), orientation);

    // Only components with a fill are numbered; number_of gives the others 0, and so the colour of
    // the lowest layer.
    const ComponentNumbers numbers = component_numbers(manifest->components);
    const auto number_of = [&](const RuntimeComponent& c) {
        const auto found = numbers.find(c.component_id);
        return found != numbers.end() ? found->second : 0u;
    };

    std::map<std::string, engine::Entity, std::less<>> by_id;
    std::vector<engine::Entity> nodes;
    // The nodes are all spawned before the pass that links them, because a component may name a
    // parent that stands later in the manifest. nodes runs parallel to the components, and on a
    // duplicate id try_emplace keeps the first, as find_parent does.
    for (const RuntimeComponent& c : manifest->components) {
        nodes.push_back(
            commands.spawn(to_engine(local_transform(c.local_transform)), engine::Visibility::Inherited)
                .id());
        by_id.try_emplace(c.component_id, nodes.back());
    }

    std::vector<engine::Entity> outlines;
    for (std::size_t i = 0; i < manifest->components.size(); ++i) {
        const RuntimeComponent& c = manifest->components[i];
        const engine::Entity node = nodes[i];
        // A component without a parent, or whose parent id is unknown, ends up directly under the
        // pivot.
        const auto parent = c.parent_component_id ? by_id.find(*c.parent_component_id) : by_id.end();
        // Only the members of a loop are cut loose. With A under B, B under A and C under A, both
        // A and B go to the pivot while C stays under A.
        const bool loops = parent != by_id.end() && tessary::parent_chain_loops(c, manifest->components);
        if (loops)
            engine::log::warn(kLogTarget, {{"character", character}, {"component", c.component_id}},
                              "component parent chain loops; drawn from the asset pivot");
        commands.set_parent(node, parent != by_id.end() && !loops ? parent->second : pivot);

        const engine::Colour colour = component_colour(character, number_of(c));
        // Every component owns its materials, so one can be tinted without touching another.
        const MaterialHandle fill = stores.colour_materials.add(fill_material_of(colour));
        const MaterialHandle outline = stores.colour_materials.add(paper::contour_material());
        // Layers are 0.01 apart, and the steps within one stay smaller. Component nodes have no
        // depth of their own, so nesting them adds nothing. An eye with z_index 3 has its fill at
        // 0.03, pupil at 0.032 and outline at 0.033, all below layer 4 at 0.04.
        const float z = static_cast<float>(c.z_index) * 0.01f;
        const glm::vec2 lp = c.local_pivot.value_or(glm::vec2{0.0f, 0.0f});
        float outline_step = 0.001f;
        if (eyes_treated && (c.name == "eye_left" || c.name == "eye_right")) {
            // The eye's outline rises above the pupil's 0.002, so the rim is drawn over the pupil.
            outline_step = 0.003f;
            if (auto collider = eye_collider(c, library, character)) {
                // The centre is copied because the collider is moved into the EyePupil component
                // further down, after the pupil's mesh has been made from it.
                const glm::vec2 centre = collider->center;
                const engine::Entity pupil =
                    drawn(pupil_mesh(eyes::clipped_pupil_geometry(*collider, centre)),
                          stores.colour_materials.add(pupil_material()),
                          engine::Transform::from_xyz(centre.x, centre.y, z + 0.002f), node);
                // The pupil keeps its collider for later use and names the character's root, not
                // the eye node.
                commands.insert(pupil, eyes::EyePupil{std::move(*collider), root});
            } else {
                // A failed collider costs the pupil alone; the eye's fill and outline are still
                // drawn.
                engine::log::warn(kLogTarget, {{"character", character}, {"eye", c.name}},
                                  "cannot build eye collider from contour");
            }
        }
        // Drawing at minus the local pivot puts that pivot on the node's origin, so the node's
        // rotation and scale act around it. The mesh itself stays unshifted and can be shared.
        if (c.mesh)
            drawn_with(part_mesh(part_of(i, 0, false),
                                 [&] { return mesh_from_parts(c.mesh->vertices, c.mesh->indices); }),
                       fill, engine::Transform::from_xyz(-lp.x, -lp.y, z), node);
        // Outline entities are collected, nested ones included, and handed to CharacterVisual at
        // the end.
        if (c.contour_stroke_mesh && c.contour_stroke_mesh->has_outline)
            outlines.push_back(
                drawn_with(part_mesh(part_of(i, 0, true),
                                     [&] {
                                         return mesh_from_parts(c.contour_stroke_mesh->vertices,
                                                                c.contour_stroke_mesh->indices);
                                     }),
                           outline, engine::Transform::from_xyz(-lp.x, -lp.y, z + outline_step), node));
        // Nested components go one level deep and hang from their component's node, so they follow
        // its motion.
        for (std::size_t k = 0; k < c.source_components.size(); ++k) {
            const RuntimeComponent& n = c.source_components[k];
            const engine::Entity nested = spawn(to_engine(local_transform(n.local_transform)), node);
            // The nested layer counts from the component's: 3 and 2 give 0.05. Widening to 64 bits
            // keeps the sum of two large indices from overflowing.
            const float nested_z = static_cast<float>(std::int64_t{n.z_index} + c.z_index) * 0.01f;
            // Nested parts take the component's colour, but through a separate material, so that
            // they can be tinted on their own.
            const MaterialHandle nested_fill = stores.colour_materials.add(fill_material_of(colour));
            const MaterialHandle nested_outline = stores.colour_materials.add(paper::contour_material());
            const glm::vec2 nlp = n.local_pivot.value_or(glm::vec2{0.0f, 0.0f});
            if (n.mesh)
                drawn_with(part_mesh(part_of(i, k + 1, false),
                                     [&] { return nested_mesh(n.mesh->vertices, n.mesh->indices); }),
                           nested_fill, engine::Transform::from_xyz(-nlp.x, -nlp.y, nested_z), nested);
            if (n.contour_stroke_mesh && n.contour_stroke_mesh->has_outline)
                outlines.push_back(drawn_with(
                    part_mesh(part_of(i, k + 1, true),
                              [&] {
                                  return nested_mesh(n.contour_stroke_mesh->vertices,
                                                     n.contour_stroke_mesh->indices);
                              }),
                    nested_outline, engine::Transform::from_xyz(-nlp.x, -nlp.y, nested_z + 0.001f), nested));
        }
    }
    // This comes after both kinds of outline have been gathered, since the list is moved away
    // here.
    commands.insert(root, CharacterVisual{std::move(outlines), orientation, body,
                                          manifest->presentation.authored_facing});

    // The hammer is built under the same pivot as the components, so it shares their coordinates
    // and turns with them.
    if (character == "hammerer")
        return spawn_hammer_visual(commands, root, pivot, *manifest, library.content.hammer,
                                   {stores.meshes, stores.projection_materials});
    return {};
}

}  // namespace zandrel_client::tessary
