// What the pose tests, drawing checks and benchmarks share: the embedded documents with their rules and
// character library, the pose systems in their post-update order, and a character visual spawned by key.
#pragma once

#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "zandrel_client/hammer/hammer_pose.hpp"
#include "zandrel_client/mage/mage.hpp"
#include "zandrel_client/pose/pose.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace pose_scene {

struct EmbeddedDocuments {
    zandrel_subzandrel::GameDocuments documents = zandrel_subzandrel::GameDocuments::load_embedded().value();
    zandrel_subzandrel::GameRules rules = zandrel_subzandrel::GameRules::from_documents(documents).value();
    zandrel_client::tessary::CharacterAssetLibrary library =
        zandrel_client::tessary::library_from_documents(documents).value();
    zandrel_client::hammer::HammerPresentationRules hammer =
        *zandrel_client::hammer::HammerPresentationRules::from_design(
            documents.design.hammer, rules.ticks_per_second, rules.hammer_attack);
};

// Loaded once per program.
inline const EmbeddedDocuments& embedded() {
    static const EmbeddedDocuments documents;
    return documents;
}

// The rules the pose systems read, and the fixed clock at their tick rate.
inline void insert_pose_rules(engine::App& app) {
    const EmbeddedDocuments& d = embedded();
    app.insert_resource(d.rules.life);
    app.insert_resource(d.rules.mage_attack);
    app.insert_resource(d.hammer);
    zandrel_subzandrel::set_fixed_clock(app, d.rules);
}

// The post-update systems of posing, in the order the game runs them.
inline void add_pose_systems(engine::App& app) {
    using namespace zandrel_client;
    app.add_systems(
        engine::PostUpdate,
        engine::chain(engine::system<pose::apply_eye_gaze>(), engine::system<mage::apply_mage_eye_charge>(),
                      engine::system<mage::sync_mage_beam_visuals>(),
                      engine::system<pose::apply_character_status_presentation>(),
                      engine::system<hammer::apply_hammer_pose>()));
}

// The visual of `key` under `root`, built into the world's stores at once.
inline bool spawn_visual(engine::World& world, engine::Entity root, std::string_view key,
                         const zandrel_client::tessary::CharacterAssetLibrary& library = embedded().library) {
    auto commands = world.commands();
    const auto spawned = zandrel_client::tessary::spawn_character_visual(
        commands, root,
        {*world.resource<engine::AssetStore<engine::Mesh>>(),
         *world.resource<engine::AssetStore<engine::ColourMaterial>>(),
         *world.resource<engine::AssetStore<zandrel_client::projection::ProjectionDepthMaterial>>()},
        library, *zandrel_content::manifest::CharacterId::from_text(key));
    world.flush();
    return spawned.has_value();
}

}  // namespace pose_scene
