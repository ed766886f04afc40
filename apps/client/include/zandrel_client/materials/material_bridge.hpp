// Draws a typed material through the renderer's custom-material path: every value of T in its own store is
// mirrored into a CustomMaterial, and entities that carry Material2d<T> get the mirror's handle to draw with.
#pragma once

#include <concepts>
#include <map>
#include <optional>

#include "engine/ecs/fwd.hpp"
#include "engine/render/render_plugin.hpp"

namespace zandrel_client::materials {

// The material an entity is drawn with, by its typed handle.
template <class T>
struct Material2d {
    engine::AssetHandle<T> material;
    friend bool operator==(const Material2d&, const Material2d&) = default;
};

// Resource: the mirror of each T and the store version it was made from; for a T that compares, also the
// value, so that a write of the same value (a pose written every frame) is not converted and uploaded again.
template <class T>
struct MirroredMaterials {
    struct Entry {
        std::uint64_t version = 0;
        engine::AssetHandle<engine::CustomMaterial> custom;
        std::optional<T> value;
    };
    std::map<engine::AssetId, Entry> entries;
};

// T provides `engine::CustomMaterial to_custom() const`. Runs in PostUpdate after propagation, so materials
// written in the frame's update (the wind) or by the poses before propagation reach the picture that frame.
template <class T>
void mirror_materials(
    engine::Res<engine::AssetStore<T>> typed, engine::ResMut<MirroredMaterials<T>> mirrors,
    engine::ResMut<engine::AssetStore<engine::CustomMaterial>> customs,
    engine::Query<engine::Entity, const Material2d<T>&, engine::Option<const engine::CustomMaterial2d&>>
        drawn,
    engine::Commands commands) {
    auto& entries = mirrors->entries;
    for (auto it = entries.begin(); it != entries.end();)
        it = typed->contains(it->first) ? std::next(it) : entries.erase(it);
    typed->for_each([&](const engine::AssetId& id, const T& value) {
        const std::uint64_t version = typed->version(id);
        auto found = entries.find(id);
        if (found == entries.end()) {
            found = entries
                        .emplace(
                            id, typename MirroredMaterials<T>::Entry{version, customs->add(value.to_custom()),
                                                                     std::nullopt})
                        .first;
        } else if (found->second.version != version) {
            found->second.version = version;
            if constexpr (std::equality_comparable<T>)
                if (found->second.value && *found->second.value == value) return;
            customs->insert(found->second.custom, value.to_custom());
        } else {
            return;
        }
        if constexpr (std::equality_comparable<T>) found->second.value = value;
    });
    for (auto [entity, material, current] : drawn) {
        const auto found = entries.find(material.material.id());
        if (found == entries.end()) {
            // Every material with content was mirrored above: this one's content is gone, so is its picture.
            if (current != nullptr) commands.remove<engine::CustomMaterial2d>(entity);
            continue;
        }
        if (current == nullptr || !(current->material == found->second.custom))
            commands.insert(entity, engine::CustomMaterial2d{found->second.custom});
    }
}

// Adds the store of T and its mirroring (idempotent through the store).
template <class T>
void add_material2d(engine::App& app) {
    if (app.world().has_resource<engine::AssetStore<T>>()) return;
    engine::add_asset<T>(app);
    app.init_resource<MirroredMaterials<T>>();
    app.add_systems(engine::PostUpdate, engine::system<mirror_materials<T>>()
                                            .after(engine::RenderSet::Propagate)
                                            .before(engine::RenderSet::Visibility));
}

}  // namespace zandrel_client::materials
