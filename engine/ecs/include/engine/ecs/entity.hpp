// Entity ids (slot index + generation), change ticks and the per-type ids and names the framework keys on.
#pragma once

#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace engine {

// One world-wide counter; every value carries the tick at which it was added and last changed.
using Tick = std::uint64_t;

// An entity is a slot index plus the generation of that slot. Despawning bumps the generation, so an id
// kept past its entity's end is detectably gone (World::alive). Ids order by index, then generation.
struct Entity {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;

    static constexpr Entity null() { return {}; }
    constexpr bool is_null() const { return index == std::numeric_limits<std::uint32_t>::max(); }
    constexpr std::uint64_t to_bits() const { return (std::uint64_t{generation} << 32) | index; }
    static constexpr Entity from_bits(std::uint64_t bits) {
        return {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    }
    friend constexpr auto operator<=>(const Entity&, const Entity&) = default;
};

namespace detail {

std::size_t next_type_id();

// A small dense id per type, shared by components, resources, messages and events (vectors index on it).
template <class T>
std::size_t type_id() {
    static const std::size_t id = next_type_id();
    return id;
}

constexpr std::string_view pretty_argument(std::string_view pretty, std::string_view key) {
    const std::size_t start = pretty.find(key);
    if (start == std::string_view::npos) return pretty;
    std::string_view rest = pretty.substr(start + key.size());
    int depth = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '<' || c == '(' || c == '[') ++depth;
        if ((c == '>' || c == ')') && depth > 0) --depth;
        if (c == ']' && depth == 0) return rest.substr(0, i);
        if (c == ']') --depth;
        if (c == ';' && depth == 0) return rest.substr(0, i);
    }
    return rest;
}

// Readable type name for logs and diagnostics, e.g. "game::Health".
template <class T>
constexpr std::string_view type_name() {
    return pretty_argument(__PRETTY_FUNCTION__, "T = ");
}

// The unqualified name of a function given as a template argument, e.g. "update_exertion".
template <auto F>
constexpr std::string_view function_name() {
    std::string_view full = pretty_argument(__PRETTY_FUNCTION__, "F = ");
    if (!full.empty() && full.front() == '&') full.remove_prefix(1);
    const std::size_t colon = full.rfind("::");
    return colon == std::string_view::npos ? full : full.substr(colon + 2);
}

}  // namespace detail
}  // namespace engine

template <>
struct fmt::formatter<engine::Entity> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const engine::Entity& e, Context& ctx) const {
        if (e.is_null()) return fmt::format_to(ctx.out(), "null");
        return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
    }
};

template <>
struct std::hash<engine::Entity> {
    std::size_t operator()(const engine::Entity& e) const noexcept {
        return std::hash<std::uint64_t>{}(e.to_bits());
    }
};
