// Markers of the presentation that the drawing side selects entities by: characters whose visual exists,
// and the one camera that shows the game.
#pragma once

namespace zandrel_client::presentation {

// On every character entity once its visual has been spawned; with MovementIntent it marks the player's own.
struct RenderedCharacter {
    friend bool operator==(const RenderedCharacter&, const RenderedCharacter&) = default;
};

// The camera that draws the game world (selection screen, arenas and the Overworld).
struct PresentationCamera {
    friend bool operator==(const PresentationCamera&, const PresentationCamera&) = default;
};

}  // namespace zandrel_client::presentation
