// Shared pieces of the Overworld view's tests: an application stepped by exact frame times, the local
// character, the telemetry records a frame wrote, and change marks counted by a watching system.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "zandrel_client/frame_stats/telemetry_event.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_world_data/input.hpp"

namespace subzandrel_test {

using zandrel_client::frame_stats::TelemetryEvent;

inline constexpr engine::Duration kFrame{16'666'667};

struct Records {
    std::vector<TelemetryEvent> all;
    std::vector<nlohmann::json> of(const std::string& kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : all)
            if (e.kind == kind) out.push_back(e.value);
        return out;
    }
};

// How often T was marked changed, as seen by a system that runs at the end of every frame.
template <class T>
struct ChangeCount {
    int value = 0;
};

template <class T>
void count_changes(engine::App& app) {
    app.init_resource<ChangeCount<T>>();
    app.add_systems(engine::Last,
                    engine::system([](engine::Res<T> watched, engine::ResMut<ChangeCount<T>> count) {
                        if (watched.is_changed()) ++count->value;
                    }));
}

// How many frames ended with T changed on an entity that also carries Marker.
template <class T, class Marker>
struct ComponentChanges {
    int value = 0;
};

template <class T, class Marker>
void count_component_changes(engine::App& app) {
    app.init_resource<ComponentChanges<T, Marker>>();
    app.add_systems(engine::Last, engine::system([](engine::Query<engine::Changed<T>, engine::With<Marker>> q,
                                                    engine::ResMut<ComponentChanges<T, Marker>> count) {
                        if (!q.empty()) ++count->value;
                    }));
}

// The library over the embedded catalog, loaded once per test program.
inline const zandrel_client::tessary::CharacterAssetLibrary& embedded_library() {
    static const zandrel_client::tessary::CharacterAssetLibrary library = [] {
        zandrel_client::tessary::CharacterAssetLibrary l;
        l.content = zandrel_content::manifest::RuntimeContent::load_embedded().value();
        return l;
    }();
    return library;
}

// Telemetry collected into Records, read in Last.
inline void collect_records(engine::App& app) {
    app.add_message<TelemetryEvent>();
    app.init_resource<Records>();
    app.add_systems(engine::Last,
                    engine::system([](engine::MessageReader<TelemetryEvent> in, engine::ResMut<Records> out) {
                        for (const TelemetryEvent& e : in.read()) out->all.push_back(e);
                    }));
}

inline engine::Entity spawn_local_character(engine::World& world) {
    return world.spawn_with(zandrel_client::presentation::RenderedCharacter{},
                            zandrel_world_data::input::MovementIntent{});
}

}  // namespace subzandrel_test
