// Ankh visuals (an icon on the Overworld, a paper drawing with a halo elsewhere) and the characters' map
// icons; each built once, the first time its entity is seen.
#include "zandrel_client/subzandrel/ankh_visuals.hpp"

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_client/tessary/flat_parts.hpp"

namespace zandrel_client::subzandrel {
namespace {

constexpr std::string_view kTarget = "zandrel_client::subzandrel";
constexpr std::string_view kAnkh = "ankh";
// The depth of the Ankh itself. Its parts are children and add their own small z to it.
constexpr float kAnkhDepth = -5.0f;
// The halo is the fill shape enlarged by 9 percent and drawn in the contour material, so a rim of
// it shows around the fill.
constexpr float kHaloScale = 1.09f;
constexpr float kCharacterIconDepth = 1.0f;

// Adds a new mesh for each call but takes a shared material handle. The part becomes a child of
// the Ankh, so z is relative to it and the part moves with it.
void spawn_paper_part(engine::Commands& commands, engine::Entity ankh, const tessary::AssetPart& part,
                      float scale, const engine::AssetHandle<engine::ColourMaterial>& material, float z,
                      engine::AssetStore<engine::Mesh>& meshes) {
    const auto mesh = meshes.add(tessary::repeated_parts(part.points, part.indices, scale));
    const engine::Entity child =
        commands
            .spawn(engine::Mesh2d{mesh}, engine::ColourMaterial2d{material},
                   engine::Transform::from_xyz(0.0f, 0.0f, z), engine::Visibility::Inherited,
                   engine::LayerMask::of({kDefaultLayer}))
            .id();
    commands.set_parent(child, ankh);
}

}  // namespace

void render_new_ankhs(NewAnkhs ankhs, engine::Res<tessary::CharacterAssetLibrary> library,
                      engine::Commands commands, engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                      engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials,
                      engine::Local<std::optional<PaperAnkhMaterials>> paper) {
    for (auto [ankh, subworld, position] : ankhs) {
        // Marked first: an Ankh whose visual cannot be built is not tried again every frame.
        commands.entity(ankh)
            .insert(RenderedAnkh{})
            .insert(engine::Transform::from_xyz(position.x, position.y, kAnkhDepth))
            .insert(engine::Visibility::Inherited);
        // The Overworld branch ends in continue on every path, so the paper drawing below is built
        // only for the other subworlds.
        if (subworld.value == kOverworld) {
            const RuntimeManifest* manifest = library->prop(kAnkh);
            if (manifest == nullptr) continue;
            auto icon = ObjectIcon::from_manifest(*manifest, kAnkh);
            if (!icon) {
                engine::log::error(kTarget, {{"error", icon.error().text()}}, "cannot build the Ankh");
                continue;
            }
            // The icon is placed at depth 0 relative to the Ankh, which leaves it at the Ankh's
            // own depth.
            for (engine::Entity child : spawn_object_icon(commands, *icon, 0.0f, *meshes, *materials))
                commands.set_parent(child, ankh);
            continue;
        }
        const auto geometry = prop_icon(*library, kAnkh);
        if (!geometry) continue;
        // Made when the first paper Ankh appears and kept in the system's local state, so later
        // Ankhs share two materials instead of adding new ones each time.
        if (!*paper)
            *paper = PaperAnkhMaterials{materials->add(paper::fill_material()),
                                        materials->add(paper::contour_material())};
        // The parts are stacked by z from back to front: halo at 0, fill at 0.01 and, where the
        // prop has one, contour at 0.02. Under the Ankh's depth of -5 that makes -5, -4.99 and
        // -4.98. With equal depths the halo could cover the fill.
        spawn_paper_part(commands, ankh, geometry->fill, kHaloScale, (*paper)->contour, 0.0f, *meshes);
        spawn_paper_part(commands, ankh, geometry->fill, 1.0f, (*paper)->fill, 0.01f, *meshes);
        if (geometry->contour)
            spawn_paper_part(commands, ankh, *geometry->contour, 1.0f, (*paper)->contour, 0.02f, *meshes);
    }
}

// Builds the character's map icon as a child of the character. Without a manifest it returns
// silently, and a failed build is logged; in both cases the character gets no CharacterIcon.
void spawn_character_icon(engine::Commands& commands, engine::Entity character,
                          const zandrel_content::manifest::CharacterId& id, const RuntimeContent& content,
                          engine::AssetStore<engine::Mesh>& meshes,
                          engine::AssetStore<engine::ColourMaterial>& materials) {
    const RuntimeManifest* manifest = content.character(id);
    if (manifest == nullptr) return;
    auto icon = ObjectIcon::from_manifest(*manifest, id.text());
    if (!icon) {
        engine::log::error(kTarget, {{"character", id.text()}, {"error", icon.error().text()}},
                           "cannot build a character icon");
        return;
    }
    const auto parts = spawn_object_icon(commands, *icon, kCharacterIconDepth, meshes, materials);
    // The parts hang from one holder entity and not from the character directly, so the whole icon
    // can be reached through the single entity stored in CharacterIcon. Its default transform
    // leaves the parts where spawn_object_icon put them.
    const engine::Entity holder = commands.spawn(engine::Transform{}, engine::Visibility::Inherited).id();
    for (engine::Entity part : parts) commands.set_parent(part, holder);
    commands.set_parent(holder, character);
    commands.insert(character, CharacterIcon{holder});
}

}  // namespace zandrel_client::subzandrel
