// Small plane and quaternion helpers the hammer's poses share, and the charge's scale, pull and grip.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include "zandrel_client/hammer/hammer_pose.hpp"

namespace zandrel_client::hammer::pose_math {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kEpsilon = 1.1920929e-7f;

inline float angle(glm::vec2 v) { return std::atan2(v.y, v.x); }
inline float length(glm::vec2 v) { return std::hypot(v.x, v.y); }
inline glm::vec2 perp(glm::vec2 v) { return {-v.y, v.x}; }
inline float smooth(float x) { return x * x * (3.0f - 2.0f * x); }
inline float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
inline bool finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

inline glm::quat rot_z(float a) { return {std::cos(a * 0.5f), 0.0f, 0.0f, std::sin(a * 0.5f)}; }
// n of unit length in the plane.
inline glm::quat rot_about(glm::vec2 n, float phi) {
    const float s = std::sin(phi * 0.5f);
    return {std::cos(phi * 0.5f), n.x * s, n.y * s, 0.0f};
}
inline glm::vec2 rotate(const glm::quat& q, glm::vec2 p) {
    const glm::vec3 r = q * glm::vec3{p.x, p.y, 0.0f};
    return {r.x, r.y};
}

// The angle equal to target modulo 2π within [reference − π, reference + π).
inline float wrap_near(float target, float reference) {
    float w = std::fmod(target - reference + kPi, 2.0f * kPi);
    if (w < 0.0f) w += 2.0f * kPi;
    return reference + w - kPi;
}

// v divided by its length; none when a component is not finite or both are zero.
inline std::optional<glm::vec2> unit(glm::vec2 v) {
    if (!finite(v) || (v.x == 0.0f && v.y == 0.0f)) return std::nullopt;
    const float l = length(v);
    if (!(l > 0.0f) || !std::isfinite(l)) return std::nullopt;
    return v / l;
}

// The plane direction a rotation turns +x to, when usable.
inline std::optional<float> yaw_of(const glm::quat& q) {
    const glm::vec3 x = q * glm::vec3{1.0f, 0.0f, 0.0f};
    if (!std::isfinite(x.x) || !std::isfinite(x.y) || x.x * x.x + x.y * x.y <= kEpsilon) return std::nullopt;
    return std::atan2(x.y, x.x);
}

struct Charge {
    const HammerPresentationRules& rules;

    float span() const {
        const auto& a = rules.attack;
        const std::uint32_t m_g =
            a.maximum_charge_ticks > a.grip_reach_ticks ? a.maximum_charge_ticks - a.grip_reach_ticks : 0u;
        return std::max(1.0f, static_cast<float>(m_g));
    }
    float scale(float ch) const {
        const float m = static_cast<float>(rules.attack.maximum_charge_ticks);
        const float g = static_cast<float>(rules.attack.grip_reach_ticks);
        const float r = rules.scale_at_full_reach;
        const float cm = std::min(m, ch);
        if (cm <= g) return 1.0f + (r - 1.0f) * cm / g;
        return r + (rules.scale_at_full_charge - r) * clamp01((cm - g) / span());
    }
    float pull(float ch) const {
        const float g = static_cast<float>(rules.attack.grip_reach_ticks);
        if (ch <= g) return 0.0f;
        return rules.maximum_inward_pull_ratio * clamp01((ch - g) / span());
    }
    float grip(float ch) const { return clamp01(rules.attack.grip_progress(ch)); }
};

// Everything about one hammer in one frame that the phases read.
struct Scene {
    const HammerPresentationRules& rules;
    const HammerFrame& frame;
    const HammerVisual& visual;
    const HammerOwner& owner;
    glm::vec2 t0;         // the socket
    glm::vec2 p;          // the owner's translation
    glm::vec2 to_parent;  // add to a world point for parent coordinates: Cp − P

    HammerPose rest() const {
        HammerPose pose;
        pose.rotation = visual.rest_transform.rotation;
        pose.translation = visual.rest_transform.translation;
        pose.scale = visual.rest_transform.scale;
        return pose;
    }
    glm::vec2 impact_parent() const {
        return glm::vec2{owner.attack.impact_point.x, owner.attack.impact_point.y} + to_parent;
    }
};

}  // namespace zandrel_client::hammer::pose_math
