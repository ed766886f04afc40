// The hammer's poses after a strike: stuck at the impact point, then recovering back to the hand.
#pragma once

#include "pose_math.hpp"

namespace zandrel_client::hammer::pose_math {

HammerPose embedded_pose(const Scene& scene, HammerPresentationState& state);
HammerPose recovery_pose(const Scene& scene, const engine::Transform& current,
                         HammerPresentationState& state);

}  // namespace zandrel_client::hammer::pose_math
