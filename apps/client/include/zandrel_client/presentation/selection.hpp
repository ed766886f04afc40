// The character-selection screen: a live preview and a coloured, labelled button per character, picked by
// pointer, digits or arrows, and a confirm button (or Enter) that starts the connection and enters the game.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/keys.hpp"
#include "zandrel_client/presentation/camera.hpp"
#include "zandrel_client/presentation/msaa.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/connection.hpp"

namespace zandrel_client::presentation {

using zandrel_world_data::identity::CharacterId;

// On everything the screen spawns except the camera; the screen is removed by it.
struct SelectionVisual {};
// The world-space entity a character's preview is drawn under.
struct SelectionPreview {
    CharacterId id;
};
struct SelectionButton {
    CharacterId id;
};
struct ConfirmButton {};
struct ConfirmButtonLabel {};
// Every button of the screen, the character buttons and the confirm button.
struct SelectionUiButton {};

// How a confirmed character's connection opens its socket. Absent in the program, which uses real UDP;
// tests put a socket on an in-memory network or refuse one here.
struct ConnectionSocketBinder {
    zandrel_network::SocketBinder bind;
};

// A character's button colour (sRGB, alpha 1); highlighted multiplies red, green and blue by 1.65.
engine::ui::Colour panel_color(const CharacterId& id, bool highlighted);

// The id `step` places from `current` in `ids`, wrapping at both ends; without a current selection in the
// list the last id for a negative step, else the first; none for an empty list.
std::optional<CharacterId> adjacent_character(const std::optional<CharacterId>& current, int step,
                                              std::span<const CharacterId> ids);

// The screen's cells for `count` characters: one row up to 8, else two with the larger half on top. World
// units of the 15 × 9.375 view: the previews fill its upper three quarters.
struct SelectionGrid {
    std::size_t rows = 1;
    std::size_t columns = 1;
    float cell_width = 15.0f;
    float cell_height = 7.03125f;

    // Where the k-th character's preview stands: centred in its cell, raised by 0.15.
    glm::vec2 preview_position(std::size_t k) const;
};
SelectionGrid selection_grid(std::size_t count);

// On entering the selection screen: the presentation camera (spawned, or put back to its spawn values after
// a game), the previews and the UI tree.
void setup_selection(
    engine::Commands commands, engine::Res<tessary::CharacterAssetLibrary> library,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
    engine::ResMut<engine::AssetStore<projection::ProjectionDepthMaterial>> projection_materials,
    PresentationCameras cameras, engine::ResMut<CameraView> view, engine::OptionRes<MsaaSamples> msaa);

// On leaving it: every parentless selection entity with all below it; the camera stays.
void cleanup_selection(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::With<SelectionVisual>, engine::Without<engine::Parent>> roots);

// Digits 1 to 8 and the arrows choose, Enter or NumpadEnter confirm. A connection that cannot start is
// this system's error; nothing changes then.
engine::Result<void, std::string> handle_selection_input(
    engine::Res<engine::KeyboardInput> keys, engine::ResMut<session::ClientSession> session,
    engine::Res<tessary::CharacterAssetLibrary> library,
    engine::ResMut<engine::NextState<session::ClientScreen>> next_screen,
    engine::OptionResMut<zandrel_network::JoinRejection> rejection,
    engine::OptionRes<ConnectionSocketBinder> binder, engine::Commands commands);

// A character button chooses its character; the confirm button starts the connection, and a failure is
// told to the player.
void activate_selection_button(
    engine::Observed<engine::ui::ButtonActivated> event,
    engine::Query<engine::Option<const SelectionButton&>, engine::Option<const ConfirmButton&>> buttons,
    engine::ResMut<session::ClientSession> session,
    engine::ResMut<engine::NextState<session::ClientScreen>> next_screen,
    engine::OptionResMut<zandrel_network::JoinRejection> rejection,
    engine::OptionRes<ConnectionSocketBinder> binder, engine::Commands commands);

// Colours the buttons by pressed, selected and hovered, greys the confirm button while nothing is chosen,
// and enlarges the chosen and the hovered preview.
void update_selection_feedback(
    engine::Res<session::ClientSession> session,
    engine::Query<engine::Option<const engine::ui::Hovered&>, engine::Option<const engine::ui::Pressed&>,
                  engine::Option<const SelectionButton&>, engine::Option<const ConfirmButton&>,
                  engine::Mut<engine::ui::BackgroundColour>, engine::Mut<engine::ui::BorderColour>,
                  engine::With<SelectionUiButton>>
        buttons,
    engine::Query<engine::Mut<engine::ui::UiText>, engine::With<ConfirmButtonLabel>> labels,
    engine::Query<const SelectionPreview&, engine::Mut<engine::Transform>> previews);

}  // namespace zandrel_client::presentation
