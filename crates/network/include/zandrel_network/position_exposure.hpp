// What the presentation reads of the networking layer's positions: how far a rollback moved the predicted
// character from where it was drawn, and how far to carry each remote character past its newest
// confirmed position.
#pragma once

#include "engine/ecs/fwd.hpp"
#include "engine/net/interpolation.hpp"
#include "engine/net/prediction.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_world_data/movement.hpp"

namespace zandrel_network {

// Drawn position before the last rollback minus the corrected position, in metres; the presentation
// eases it away.
struct ClientPositionCorrection {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const ClientPositionCorrection&, const ClientPositionCorrection&) = default;
};

// How far a remote character's motion is carried past its newest confirmed position, in metres.
struct RemotePositionExtrapolation {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const RemotePositionExtrapolation&, const RemotePositionExtrapolation&) = default;
};

// Every rolled-back entity gets its correction, even (0, 0); the stored drawn position goes.
void expose_position_corrections(
    engine::Query<engine::Entity, const zandrel_world_data::movement::WorldPosition&,
                  const engine::net::DrawnBeforeRollback&>
        rolled_back,
    engine::Commands commands);

void enable_remote_position_extrapolation(
    engine::Observed<engine::ComponentAdded<engine::net::Interpolated>> added, engine::Commands commands);

// The last confirmed velocity carried on once the interpolation time has passed the newest sample, for
// at most the configured time; nothing changes while the interpolation timeline is unsynced.
void expose_remote_position_extrapolation(
    engine::OptionRes<engine::net::InterpolationTimeline> timeline,
    engine::Res<RemoteExtrapolationConfig> config, engine::Res<engine::net::NetProtocol> protocol,
    engine::Query<const engine::net::ConfirmedHistory&, engine::Mut<RemotePositionExtrapolation>,
                  engine::With<engine::net::Interpolated>>
        remotes);

// The offset for the two newest confirmed samples (older at tick b with u, newer at w with m), the
// timeline's tick c and fraction f, the tick duration s and the cap in seconds.
RemotePositionExtrapolation extrapolation_offset(std::uint32_t b,
                                                 zandrel_world_data::movement::WorldPosition u,
                                                 std::uint32_t w,
                                                 zandrel_world_data::movement::WorldPosition m,
                                                 std::uint32_t c, float f, float s, float max_seconds);

// Single-precision seconds: whole seconds plus nanoseconds / 1e9.
float seconds_f32(engine::Duration d);

}  // namespace zandrel_network
