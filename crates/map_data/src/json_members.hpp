// Object members as the map sources read them: by name in byte order, a name given twice meaning its
// last value, as a sorted JSON map would keep it.
#pragma once

#include <map>
#include <optional>
#include <string_view>

#include "engine/reader/document.hpp"

namespace zandrel_map_data::detail {

using Members = std::map<std::string_view, engine::reader::Node>;

inline Members members_of(engine::reader::Node object) {
    Members members;
    for (engine::reader::Node member : object.children()) members.insert_or_assign(member.key(), member);
    return members;
}

inline std::optional<engine::reader::Node> member(const Members& members, std::string_view name) {
    const auto it = members.find(name);
    if (it == members.end()) return std::nullopt;
    return it->second;
}

}  // namespace zandrel_map_data::detail
