// Reading the ground legend, with its German error texts in the order the checks run.
#include "zandrel_map_data/legend.hpp"

#include <fmt/format.h>

#include "engine/core/utf8.hpp"
#include "engine/reader/document.hpp"
#include "json_members.hpp"
#include "utf8.hpp"

namespace zandrel_map_data::legend {

namespace {

using engine::reader::Kind;
using engine::reader::Node;

// 256 kinds fill every one-byte code.
constexpr std::size_t MAX_KINDS = 256;

}  // namespace

engine::Result<Legend, std::string> Legend::parse(std::string_view text) {
    auto document = engine::reader::parse_json(text);
    if (!document) return engine::Err(document.error().to_string());
    const Node root = document->root();

    const std::string missing_kinds = "\"kinds\" fehlt";
    if (root.kind() != Kind::Object) return engine::Err(missing_kinds);
    const detail::Members top = detail::members_of(root);
    const auto kinds = detail::member(top, "kinds");
    if (!kinds || kinds->kind() != Kind::Object) return engine::Err(missing_kinds);

    Legend legend;
    // members_of yields the keys in byte order, which for UTF-8 equals code point order; the codes
    // get their order from this. A file listing "w" before "g" still gets g = 0 and w = 1.
    for (const auto& [key, value] : detail::members_of(*kinds)) {
        const auto character = detail::single_character(key);
        if (!character) return engine::Err(fmt::format("\"{}\" ist kein einzelnes Zeichen", key));
        // Both stay absent when the value is not an object, so such a kind is reported as having
        // no name.
        std::optional<Node> name;
        std::optional<Node> walkable;
        if (value.kind() == Kind::Object) {
            const detail::Members fields = detail::members_of(value);
            name = detail::member(fields, "name");
            walkable = detail::member(fields, "walkable");
        }
        if (!name || name->kind() != Kind::String)
            return engine::Err(fmt::format("\"{}\" hat keinen Namen", key));
        if (!walkable || walkable->kind() != Kind::Bool)
            return engine::Err(fmt::format("\"{}\" hat kein \"walkable\"", key));
        // Tested before the push, so the size cast below is at most 255 and fits one byte; a 257th
        // kind is refused.
        if (legend.kinds_.size() >= MAX_KINDS) return engine::Err(std::string("mehr als 255 Bodenarten"));
        const auto code = static_cast<std::uint8_t>(legend.kinds_.size());
        // The position in kinds_ is the code, and codes_ is the reverse lookup. Both must grow
        // together, or kind and code_of would disagree.
        legend.kinds_.push_back({*character, std::string(name->as_string()), walkable->as_bool()});
        legend.codes_.emplace(*character, code);
    }

    // Comes after the kinds because code_of finds only characters already entered in codes_. A
    // "default" of "grass" selects the kind "g" if there is one.
    const auto default_kind = detail::member(top, "default");
    if (!default_kind || default_kind->kind() != Kind::String || default_kind->as_string().empty())
        return engine::Err(std::string("\"default\" fehlt"));
    // Only the first character counts; the rest of the text is ignored.
    const auto first = engine::utf8::decode(default_kind->as_string());
    const auto code = first ? legend.code_of(first->code_point) : std::nullopt;
    if (!code) return engine::Err(std::string("\"default\" nennt keine Bodenart"));
    legend.default_code_ = *code;
    return legend;
}

std::optional<std::uint8_t> Legend::code_of(char32_t character) const {
    const auto it = codes_.find(character);
    if (it == codes_.end()) return std::nullopt;
    return it->second;
}

// The pointer leads into kinds_, so it is valid only while this legend lives and is not assigned
// to.
const GroundKind* Legend::kind(std::uint8_t code) const {
    return code < kinds_.size() ? &kinds_[code] : nullptr;
}

}  // namespace zandrel_map_data::legend
