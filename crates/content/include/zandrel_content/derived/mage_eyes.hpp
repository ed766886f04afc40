// Where the mage's two eye beams start and how wide each eye is, derived from the mage's eye outlines.
#pragma once

#include <string_view>

#include "engine/core/result.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace zandrel_content::derived {

class MageEyeGeometryError : public OneLineError<MageEyeGeometryError> {
  public:
    static constexpr std::string_view kTypeName = "MageEyeGeometryError";
    using OneLineError::OneLineError;
};

struct EyeBeamEmitter {
    // Centre of the eye outline's bounding box, relative to the asset pivot, as authored: a beam starts
    // at the character's position, which stands for its pivot (unlike hurt and collision shapes, which
    // stay in asset space).
    Point center{0.0f, 0.0f};
    // Extent of the outline along x; finite and above zero.
    float width = 0.0f;
    friend bool operator==(const EyeBeamEmitter&, const EyeBeamEmitter&) = default;
};

struct MageEyeGeometry {
    EyeBeamEmitter left_eye;
    EyeBeamEmitter right_eye;
    manifest::AuthoredFacing authored_facing = manifest::AuthoredFacing::neutral;

    static engine::Result<MageEyeGeometry, MageEyeGeometryError> from_content(
        const manifest::RuntimeContent& content);
    friend bool operator==(const MageEyeGeometry&, const MageEyeGeometry&) = default;
};

// The emitter of the first component named `component_name`, from its closed region mesh.
engine::Result<EyeBeamEmitter, MageEyeGeometryError> eye_beam_emitter(
    const manifest::RuntimeManifest& manifest, std::string_view component_name);

}  // namespace zandrel_content::derived
