// Local transforms and their world matrices. Propagation writes GlobalTransform from the root down after
// PostUpdate's game systems; world_transform computes one entity's matrix on demand from the locals.
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/world.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace engine {

struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    static Transform from_xyz(float x, float y, float z) {
        return {{x, y, z}, {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    }
    glm::mat4 matrix() const;
    friend bool operator==(const Transform&, const Transform&) = default;
};

// World from local, 4 × 4 f32; written only by propagation.
struct GlobalTransform {
    glm::mat4 matrix{1.0f};
    glm::vec3 translation() const { return glm::vec3(matrix[3]); }
    friend bool operator==(const GlobalTransform&, const GlobalTransform&) = default;
};

// Every entity with a Transform: roots take their local matrix, children their parent's times their own.
// Entities without a Transform pass nothing on to their children (which then count as roots).
void propagate_transforms(World& world);

// The world matrix from the current local transforms up the parent chain (not from GlobalTransform, which
// may be a frame old). Fails when the entity or an ancestor is gone or has no Transform, or when the walk
// takes more steps than there are entities.
Result<glm::mat4, std::string> world_transform(const World& world, Entity entity);

}  // namespace engine
