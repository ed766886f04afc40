// Who an actor is: its stable id, owner and team, and the asset key of the character it plays.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::identity {

// Stable identity of an actor; other records name a character by it.
struct ActorId {
    std::uint64_t value = 0;
    friend bool operator==(const ActorId&, const ActorId&) = default;
};

// The peer id of the player that owns the character; carried, never interpreted.
struct PlayerOwner {
    std::uint64_t value = 0;
    friend bool operator==(const PlayerOwner&, const PlayerOwner&) = default;
};

// The character's team number; carried, never interpreted.
struct TeamId {
    std::uint8_t value = 0;
    friend bool operator==(const TeamId&, const TeamId&) = default;
};

// The asset key the player chose, as received. It may be empty: only CharacterId::from_text refuses that.
struct SelectedCharacter {
    std::string value{};
    friend bool operator==(const SelectedCharacter&, const SelectedCharacter&) = default;
};

// A character's asset key ("hammerer", "the_mirror"), the key of every per-character catalog.
// Made by from_text it is never empty; decoded from the wire it may be (the reader checks only the encoding).
class CharacterId {
  public:
    // Absent for the empty text; otherwise the text unchanged (no case folding, no trimming).
    // (`new` is a keyword, hence the underscore.)
    static std::optional<CharacterId> from_text(std::string_view text);
    static std::optional<CharacterId> from_text(std::string&& text);
    static std::optional<CharacterId> from_text(const char* text) {
        return from_text(std::string_view(text));
    }

    std::string_view text() const { return text_; }
    // The name shown to players: pieces between underscores, each with its first character
    // upper-cased by the full Unicode mapping (ß → SS), joined by single spaces.
    std::string label() const;

    // Byte-wise comparison, so ids can key ordered and hashed catalogs.
    friend bool operator==(const CharacterId&, const CharacterId&) = default;
    friend std::strong_ordering operator<=>(const CharacterId&, const CharacterId&) = default;

  private:
    friend struct zandrel_world_data::WireCodec<CharacterId>;
    explicit CharacterId(std::string text) : text_(std::move(text)) {}

    std::string text_{};
};

}  // namespace zandrel_world_data::identity

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(identity::ActorId)
ZANDREL_WIRE_CODEC(identity::PlayerOwner)
ZANDREL_WIRE_CODEC(identity::TeamId)
ZANDREL_WIRE_CODEC(identity::SelectedCharacter)
ZANDREL_WIRE_CODEC(identity::CharacterId)
}  // namespace zandrel_world_data

template <>
struct std::hash<zandrel_world_data::identity::CharacterId> {
    std::size_t operator()(const zandrel_world_data::identity::CharacterId& id) const noexcept {
        return std::hash<std::string_view>{}(id.text());
    }
};
