// Visuals built once per Ankh (a flat icon on the Overworld, a paper drawing with a halo elsewhere) and the
// map icon every character carries for the Overworld camera.
#pragma once

#include <optional>
#include <string_view>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "zandrel_client/subzandrel/object_icon.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_client::subzandrel {

// On an Ankh entity once its visual has been built (or tried): it is never built again.
struct RenderedAnkh {
    friend bool operator==(const RenderedAnkh&, const RenderedAnkh&) = default;
};

// The holder child under which a character's map icon hangs.
struct CharacterIcon {
    engine::Entity holder;
    friend bool operator==(const CharacterIcon&, const CharacterIcon&) = default;
};

// The paper look of Ankhs outside the Overworld; equal for every Ankh, so one pair serves them all.
struct PaperAnkhMaterials {
    engine::AssetHandle<engine::ColourMaterial> fill;
    engine::AssetHandle<engine::ColourMaterial> contour;
};

using NewAnkhs =
    engine::Query<engine::Entity, const zandrel_world_data::subworld::SubworldId&,
                  const zandrel_world_data::movement::WorldPosition&,
                  engine::With<zandrel_world_data::subworld::Ankh>, engine::Without<RenderedAnkh>>;

// Builds the visual of every Ankh seen for the first time; a failed one is marked all the same.
void render_new_ankhs(NewAnkhs ankhs, engine::Res<tessary::CharacterAssetLibrary> library,
                      engine::Commands commands, engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                      engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials,
                      engine::Local<std::optional<PaperAnkhMaterials>> paper);

// Hangs the character's map icon under a holder child of the character and names the holder in
// CharacterIcon; nothing for an unknown character or one without drawable parts (logged).
void spawn_character_icon(engine::Commands& commands, engine::Entity character,
                          const zandrel_content::manifest::CharacterId& id, const RuntimeContent& content,
                          engine::AssetStore<engine::Mesh>& meshes,
                          engine::AssetStore<engine::ColourMaterial>& materials);

}  // namespace zandrel_client::subzandrel
