// Shared pieces of the pose, mage and hammer tests: an application stepped by exact frame times with the
// stores the drawing writes into, the embedded rules, and change marks recorded at the end of a frame.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "pose_scene.hpp"
#include "zandrel_client/projection/projection_depth.hpp"

namespace pose_test {

inline constexpr engine::Duration kFrame{16'666'667};

// The rules of the embedded documents at their own tick rate.
inline const zandrel_subzandrel::GameRules& embedded_rules() { return pose_scene::embedded().rules; }

// Entities whose T was marked changed during the last frame, as seen at its end.
template <class T>
struct Changes {
    std::vector<engine::Entity> entities;
};

struct PoseApp {
    engine::App app;

    PoseApp() {
        app.init_resource<engine::AssetStore<engine::Mesh>>();
        app.init_resource<engine::AssetStore<engine::ColourMaterial>>();
        app.init_resource<engine::AssetStore<zandrel_client::projection::ProjectionDepthMaterial>>();
    }
    engine::World& world() { return app.world(); }
    void frame() { app.update_by(kFrame); }
    template <class R>
    R& resource() {
        return *world().resource<R>();
    }
    template <class T>
    void watch() {
        app.init_resource<Changes<T>>();
        app.add_systems(engine::Last,
                        engine::system([](engine::Query<engine::Entity, engine::Changed<T>> changed,
                                          engine::ResMut<Changes<T>> out) {
                            out->entities.clear();
                            for (auto [e] : changed) out->entities.push_back(e);
                        }));
    }
    template <class T>
    const std::vector<engine::Entity>& changed() {
        return resource<Changes<T>>().entities;
    }
};

}  // namespace pose_test
