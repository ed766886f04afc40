// Building the hammer visual: attachment, layers, faces, slabs and outlines.
#include "zandrel_client/tessary/hammer_visual.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/material.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/tessary/component_transform.hpp"
#include "zandrel_client/tessary/hammer_presentation_state.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace zandrel_client::tessary {
namespace {

using Layer = std::int32_t;

Layer saturating_add(Layer a, Layer b) {
    const std::int64_t sum = std::int64_t{a} + b;
    return static_cast<Layer>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<Layer>::min(), std::numeric_limits<Layer>::max()));
}
// The difference is taken in 64 bits, where two 32-bit values cannot overflow, and clamped
// afterwards: the lowest Layer minus 1 stays the lowest Layer instead of wrapping to a large
// positive one.
Layer saturating_sub(Layer a, Layer b) {
    const std::int64_t difference = std::int64_t{a} - b;
    return static_cast<Layer>(std::clamp<std::int64_t>(difference, std::numeric_limits<Layer>::min(),
                                                       std::numeric_limits<Layer>::max()));
}

// Source components count relative to the component that holds them, one level deep. A component
// at 5 with sources at -2 and 3 gives 5, 3 and 8. The result is empty only when there are no
// components, which callers must check before taking a minimum or maximum.
std::vector<Layer> effective_layers(std::span<const RuntimeComponent> components) {
    std::vector<Layer> layers;
    for (const RuntimeComponent& c : components) {
        layers.push_back(c.z_index);
        for (const RuntimeComponent& n : c.source_components)
            layers.push_back(saturating_add(c.z_index, n.z_index));
    }
    return layers;
}

// A quaternion holds the half angle, w first: a quarter turn gives about 0.707 for both w and z.
glm::quat about_z(float radians) { return {std::cos(radians * 0.5f), 0.0f, 0.0f, std::sin(radians * 0.5f)}; }

engine::Transform to_engine(const ComponentTransform& t) { return {t.translation, t.rotation, t.scale}; }

}  // namespace

engine::Result<const RuntimeAttachmentFrame*, TessaryAssetError> attachment_frame(
    const RuntimeManifest& manifest, std::string_view role) {
    auto frame = zandrel_content::manifest::attachment_frame(manifest, role);
    if (!frame) return engine::Err(TessaryAssetError(frame.error().text()));
    return *frame;
}

// Subtracting the weapon's highest layer and one more keeps even its topmost part below the
// character's lowest. With a character minimum of -3 and a weapon maximum of 4 the result is layer
// -8, or -0.08, so the weapon's top part lands on -4. A character without components counts as
// layer 0, and an empty weapon subtracts nothing.
float resting_attached_weapon_layer(std::span<const RuntimeComponent> character,
                                    std::span<const RuntimeComponent> weapon) {
    const auto own = effective_layers(character);
    Layer a = own.empty() ? 0 : *std::min_element(own.begin(), own.end());
    if (const auto held = effective_layers(weapon); !held.empty())
        a = saturating_sub(a, *std::max_element(held.begin(), held.end()));
    return static_cast<float>(saturating_sub(a, 1)) * 0.01f;
}

// The mirror of the resting case. With a character maximum of 6 and a weapon minimum of -2 the
// result is layer 9, or 0.09, so the weapon's lowest part lands on 7, one above the character.
float attacking_attached_weapon_layer(std::span<const RuntimeComponent> character,
                                      std::span<const RuntimeComponent> weapon) {
    const auto own = effective_layers(character);
    Layer a = own.empty() ? 0 : *std::max_element(own.begin(), own.end());
    if (const auto held = effective_layers(weapon); !held.empty())
        a = saturating_sub(a, *std::min_element(held.begin(), held.end()));
    return static_cast<float>(saturating_add(a, 1)) * 0.01f;
}

// The first transform sits at the socket; the second is the inverse of the grip frame, so that the
// grip point falls on its parent's origin. For a grip at (1, 0) turned a quarter turn, rotating
// back gives (0, -1), and the translation (0, 1) cancels it.
std::pair<engine::Transform, engine::Transform> hammer_attachment_transforms(
    const RuntimeAttachmentFrame& socket, const RuntimeAttachmentFrame& grip, float resting_layer) {
    const auto& s = socket.asset_transform;
    const engine::Transform rest{
        {s.position.x, s.position.y, resting_layer}, about_z(s.rotation_radians), glm::vec3(1.0f)};
    const float g = grip.asset_transform.rotation_radians;
    const float x = grip.asset_transform.position.x, y = grip.asset_transform.position.y;
    const float c = std::cos(-g), n = std::sin(-g);
    const engine::Transform held{{-(x * c - y * n), -(x * n + y * c), 0.0f}, about_z(-g), glm::vec3(1.0f)};
    return {rest, held};
}

// Extrudes a flat mesh into a closed-sided slab centred on z = 0. Vertex i lies at -h and its twin
// at i + n lies at +h; a negative depth counts as zero. A square of two triangles has 4 vertices
// and 5 distinct edges, 4 of them on the rim, and becomes 8 positions and 12 triangles: 4 for the
// two faces and 8 for the walls.
engine::Mesh depth_slab(std::span<const glm::vec2> vertices, std::span<const std::uint32_t> indices,
                        float depth) {
    const float h = std::max(depth, 0.0f) * 0.5f;
    const auto n = static_cast<std::uint32_t>(vertices.size());
    std::vector<glm::vec3> positions;
    positions.reserve(vertices.size() * 2);
    for (const glm::vec2 v : vertices) positions.emplace_back(v, -h);
    for (const glm::vec2 v : vertices) positions.emplace_back(v, h);

    std::vector<std::uint32_t> slab;
    struct Edge {
        std::uint32_t from, to, uses;
    };
    std::vector<Edge> edges;  // in first-seen order
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> edge_at;
    // The bound drops one or two trailing indices that do not make a whole triangle.
    for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // The second copy swaps b and c, which reverses its winding so that the two faces point
        // opposite ways.
        slab.insert(slab.end(), {a, b, c, a + n, c + n, b + n});
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
            // Sorting the two ends makes an edge match its neighbour's, which usually runs the
            // other way. The stored value is the position that the push below is about to fill.
            const auto [it, fresh] = edge_at.try_emplace(std::minmax(from, to), edges.size());
            if (fresh)
                edges.push_back({from, to, 1});
            else
                ++edges[it->second].uses;
        }
    }
    // An edge used once lies on the rim and gets a wall of two triangles; a shared edge is
    // interior and gets none. The wall keeps the direction in which its triangle walked the edge,
    // so the winding follows from the input.
    for (const Edge& e : edges)
        if (e.uses == 1) slab.insert(slab.end(), {e.from, e.to, e.to + n, e.from, e.to + n, e.from + n});
    return mesh_from_parts_3d(positions, slab);
}

engine::Result<void, TessaryAssetError> spawn_hammer_visual(engine::Commands& commands, engine::Entity owner,
                                                            engine::Entity pivot,
                                                            const RuntimeManifest& character,
                                                            const RuntimeManifest& hammer,
                                                            HammerStores stores) {
    // The four lookups come before the first spawn, so a manifest that lacks a frame returns an
    // error without leaving entities behind.
    auto socket = tessary::attachment_frame(character, "weapon_socket_primary");
    if (!socket) return engine::Err(std::move(socket).error());
    auto grip = tessary::attachment_frame(hammer, "grip_primary");
    if (!grip) return engine::Err(std::move(grip).error());
    auto second = tessary::attachment_frame(hammer, "grip_secondary");
    if (!second) return engine::Err(std::move(second).error());
    auto attack = tessary::attachment_frame(hammer, "attack_point_primary");
    if (!attack) return engine::Err(std::move(attack).error());

    const float rest = resting_attached_weapon_layer(character.components, hammer.components);
    const float attacking = attacking_attached_weapon_layer(character.components, hammer.components);
    const auto [rest_transform, grip_transform] = hammer_attachment_transforms(**socket, **grip, rest);
    // Applies the same transform that the held entity carries, so the attack point and second grip
    // are stored relative to the primary grip, which itself maps to the origin.
    const auto in_grip_frame = [&frame = grip_transform](glm::vec2 p) {
        const glm::vec3 q = frame.translation + frame.rotation * glm::vec3(p, 0.0f);
        return glm::vec2(q.x, q.y);
    };

    HammerVisual visual{rest_transform,
                        in_grip_frame((*attack)->asset_transform.position),
                        in_grip_frame((*second)->asset_transform.position),
                        character.asset_pivot,
                        owner,
                        {},
                        {},
                        {},
                        rest,
                        attacking};
    const engine::Entity root = commands.spawn(rest_transform, engine::Visibility::Inherited).id();
    commands.set_parent(root, pivot);
    // Because this entity cancels the grip frame, turning the root turns the hammer about its
    // grip.
    const engine::Entity held = commands.spawn(grip_transform, engine::Visibility::Inherited).id();
    commands.set_parent(held, root);

    std::map<std::string, engine::Entity, std::less<>> by_id;
    std::vector<engine::Entity> nodes;
    // Nodes are all spawned before any is parented, as a component may name a parent that comes
    // later in the list.
    for (const RuntimeComponent& h : hammer.components) {
        nodes.push_back(
            commands.spawn(to_engine(local_transform(h.local_transform)), engine::Visibility::Inherited)
                .id());
        // With a duplicate id the first component stays the one that children attach to; the nodes
        // list still has one entry per component, so it can be indexed in step with them.
        by_id.try_emplace(h.component_id, nodes.back());
    }
    for (std::size_t i = 0; i < hammer.components.size(); ++i) {
        const RuntimeComponent& h = hammer.components[i];
        const engine::Entity node = nodes[i];
        const auto parent = h.parent_component_id ? by_id.find(*h.parent_component_id) : by_id.end();
        const bool loops = parent != by_id.end() && parent_chain_loops(h, hammer.components);
        if (loops)
            engine::log::warn("zandrel_client::tessary",
                              {{"asset_key", hammer.asset_key}, {"component", h.component_id}},
                              "component parent chain loops; drawn from the grip");
        // A missing, unknown or looping parent falls back to the held entity, which keeps the
        // entity hierarchy free of cycles.
        commands.set_parent(node, parent != by_id.end() && !loops ? parent->second : held);

        const float z = static_cast<float>(h.z_index) * 0.01f;
        const float depth = h.projection_depth_meters;
        const glm::vec2 lp = h.local_pivot.value_or(glm::vec2{0.0f, 0.0f});
        // The shift by the pivot goes on the drawn parts and not on the node, so the node turns
        // about its pivot and child nodes are not moved by it.
        const engine::Transform offset = engine::Transform::from_xyz(-lp.x, -lp.y, 0.0f);
        const auto part = [&](engine::Mesh mesh, projection::ProjectionDepthMaterial material,
                              engine::Visibility visibility) {
            const auto handle = stores.materials.add(std::move(material));
            visual.materials.push_back(handle);
            const engine::Entity e =
                commands
                    .spawn(engine::Mesh2d{stores.meshes.add(std::move(mesh))},
                           projection::ProjectionDepthMaterial2d{handle}, offset, visibility)
                    .id();
            commands.set_parent(e, node);
            return e;
        };
        if (h.mesh) {
            // Only the first four characters count, so a name such as "head_left" matches too; a
            // shorter name simply fails to match.
            const bool head = std::string_view(h.name).substr(0, 4) == "head";
            const engine::Colour side_colour =
                head ? engine::Colour::srgb(0.42f, 0.46f, 0.52f) : engine::Colour::srgb(0.34f, 0.18f, 0.08f);
            // Both materials exist before either part, in the order the pose lists them.
            const auto fill = stores.materials.add(paper::projection_fill(z, rest, depth));
            const auto side = stores.materials.add(
                projection::ProjectionDepthMaterial::from_color(side_colour, z, rest, depth));
            visual.materials.insert(visual.materials.end(), {fill, side});
            const engine::Entity face =
                commands
                    .spawn(
                        engine::Mesh2d{stores.meshes.add(mesh_from_parts(h.mesh->vertices, h.mesh->indices))},
                        projection::ProjectionDepthMaterial2d{fill}, offset, engine::Visibility::Visible)
                    .id();
            commands.set_parent(face, node);
            visual.resting_parts.push_back(face);
            // The slab starts hidden while the flat face is visible, so the visual begins in its
            // resting look.
            const engine::Entity slab =
                commands
                    .spawn(engine::Mesh2d{stores.meshes.add(
                               depth_slab(h.mesh->vertices, h.mesh->indices, depth))},
                           projection::ProjectionDepthMaterial2d{side}, offset, engine::Visibility::Hidden)
                    .id();
            commands.set_parent(slab, node);
            visual.attacking_parts.push_back(slab);
        }
        if (h.contour_stroke_mesh && h.contour_stroke_mesh->has_outline) {
            const auto& stroke = *h.contour_stroke_mesh;
            // The extra 0.001 is a tenth of a layer: at z index 3 the contour lies at 0.031, above
            // its own fill at 0.03 and below the next layer at 0.04.
            visual.resting_parts.push_back(part(mesh_from_parts(stroke.vertices, stroke.indices),
                                                paper::projection_contour(z + 0.001f, rest, depth),
                                                engine::Visibility::Visible));
        }
    }
    commands.insert(root, std::move(visual));
    commands.insert(root, HammerPresentationState{});
    return {};
}

}  // namespace zandrel_client::tessary
