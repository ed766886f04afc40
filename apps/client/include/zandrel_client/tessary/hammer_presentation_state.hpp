// What the hammer pose remembers of one hammer between frames: where its owner stood, the embedded
// facing, and where a recovery began. Starts empty when the hammer visual is built.
#pragma once

#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zandrel_world_data/combat.hpp"

namespace zandrel_client::tessary {

struct RecoveryStart {
    glm::vec2 start_translation{0.0f};  // world coordinates
    float start_yaw = 0.0f;             // radians
    glm::vec3 start_scale{1.0f};
    float end_yaw = 0.0f;  // radians, updated every frame
    friend bool operator==(const RecoveryStart&, const RecoveryStart&) = default;
};

// Component on each hammer visual entity.
struct HammerPresentationState {
    std::optional<glm::vec2> anchor;  // the owner's translation when the pose was last computed
    std::optional<float> embedded_angle;
    bool angle_held = false;
    bool angle_catching_up = false;
    std::optional<RecoveryStart> recovery;
    std::optional<zandrel_world_data::combat::HammerAttackPhase> last_phase;
    friend bool operator==(const HammerPresentationState&, const HammerPresentationState&) = default;
};

}  // namespace zandrel_client::tessary
