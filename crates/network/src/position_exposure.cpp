// Position corrections after rollbacks and the extrapolation of remote characters.
#include "zandrel_network/position_exposure.hpp"
#include "engine/ecs/ecs.hpp"

#include <cmath>

namespace zandrel_network {

using zandrel_world_data::movement::WorldPosition;

// Two position offsets are kept as components here, and WorldPosition itself is not changed. One
// tells how far a rollback moved an entity from where it was last drawn, and is computed once per
// rollback. The other estimates how far a remote entity has moved since its newest confirmed
// sample. An observer adds it to Interpolated entities, and each later run with a synced timeline
// refreshes it from their history through extrapolation_offset.
void expose_position_corrections(
    engine::Query<engine::Entity, const WorldPosition&, const engine::net::DrawnBeforeRollback&> rolled_back,
    engine::Commands commands) {
    for (auto [e, position, drawn] : rolled_back) {
        // The offset points from the new position back to the drawn one: drawn at x = 5 and now at
        // 3 gives 2.
        if (const auto* before = drawn.value.get<WorldPosition>())
            commands.entity(e).insert(
                ClientPositionCorrection{before->x - position.x, before->y - position.y});
        // The record is removed even if it held no position. Otherwise the next run would measure
        // the same rollback again, against a position that has moved on.
        commands.entity(e).remove<engine::net::DrawnBeforeRollback>();
    }
}

void enable_remote_position_extrapolation(
    engine::Observed<engine::ComponentAdded<engine::net::Interpolated>> added, engine::Commands commands) {
    commands.entity(added.target()).insert(RemotePositionExtrapolation{});
}

// Whole seconds and the remainder are converted separately, since a float cannot hold a large
// nanosecond count exactly. 1.5 s becomes 1 + 0.5.
float seconds_f32(engine::Duration d) {
    const std::int64_t ns = d.count();
    return static_cast<float>(ns / 1'000'000'000) + static_cast<float>(ns % 1'000'000'000) / 1e9f;
}

// The speed between the two samples is carried on past the newer one. Samples x = 0 at tick 10 and
// x = 1 at tick 12, a timeline at 13.5 and 0.1 s per tick give 0.2 s between them and 0.15 s
// ahead, so an offset of 0.75, unless max_seconds is below 0.15.
RemotePositionExtrapolation extrapolation_offset(std::uint32_t b, WorldPosition u, std::uint32_t w,
                                                 WorldPosition m, std::uint32_t c, float f, float s,
                                                 float max_seconds) {
    // Plain unsigned compares: a timeline behind the newest sample is inside the confirmed range.
    if (w <= b || c < w) return {};
    const float dt = static_cast<float>(w - b) * s;
    // Written as a negation so that NaN is turned away along with zero and negative times, before
    // the division below.
    if (!(dt > 0.0f)) return {};
    const float ahead = (static_cast<float>(c - w) + f) * s;
    // std::min would return NaN here, because comparisons with NaN are false.
    const float t = std::isnan(ahead) ? max_seconds : std::min(ahead, max_seconds);
    return {(m.x - u.x) / dt * t, (m.y - u.y) / dt * t};
}

void expose_remote_position_extrapolation(
    engine::OptionRes<engine::net::InterpolationTimeline> timeline,
    engine::Res<RemoteExtrapolationConfig> config, engine::Res<engine::net::NetProtocol> protocol,
    engine::Query<const engine::net::ConfirmedHistory&, engine::Mut<RemotePositionExtrapolation>,
                  engine::With<engine::net::Interpolated>>
        remotes) {
    if (!timeline || !timeline->synced) return;
    // The history is keyed by the position of a type in the replication list, so the index for
    // WorldPosition is searched by type. This match is also what makes the casts of the sample
    // values below valid.
    std::optional<std::uint16_t> function;
    const auto& functions = protocol->replication;
    for (std::size_t i = 0; i < functions.size(); ++i)
        if (functions[i].fns && functions[i].fns->type == engine::detail::type_id<WorldPosition>())
            function = static_cast<std::uint16_t>(i);
    if (!function) return;
    const float s = seconds_f32(config->tick_duration);
    const float max_seconds = seconds_f32(config->max_extrapolation);
    for (auto [history, offset] : remotes) {
        const auto* positions = history.of(*function);
        // An entity without position history keeps its present offset, while one with fewer than
        // two samples is set back to the initial value.
        if (!positions) continue;
        const engine::net::NewestSamples samples = engine::net::newest_samples(*positions);
        RemotePositionExtrapolation out{};
        if (samples.older && samples.newer)
            out = extrapolation_offset(
                samples.older->tick, *static_cast<const WorldPosition*>(samples.older->value),
                samples.newer->tick, *static_cast<const WorldPosition*>(samples.newer->value), timeline->tick,
                timeline->fraction, s, max_seconds);
        *offset = out;
    }
}

}  // namespace zandrel_network
