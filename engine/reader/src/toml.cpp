// TOML into the document tree with toml++; its exceptions end here and become a ReadError.
#include <toml++/toml.h>
#include <sstream>

#include "builder.hpp"
#include "engine/core/debug_text.hpp"
#include "engine/reader/document.hpp"

namespace engine::reader {
namespace {

SourcePosition position_of(const toml::source_region& region) {
    return SourcePosition{region.begin.line, region.begin.column};
}

// toml++ limits nesting itself; the recursion here is bounded by that.
void add_node(const toml::node& node, DocumentBuilder& builder) {
    const SourcePosition at = position_of(node.source());
    switch (node.type()) {
        case toml::node_type::table:
            builder.begin(Kind::Object, at);
            for (const auto& [key, value] : *node.as_table()) {
                builder.key(key.str());
                add_node(value, builder);
            }
            builder.end();
            return;
        case toml::node_type::array:
            builder.begin(Kind::Array, at);
            for (const toml::node& item : *node.as_array()) add_node(item, builder);
            builder.end();
            return;
        case toml::node_type::string:
            builder.string(node.as_string()->get(), at);
            return;
        case toml::node_type::integer:
            builder.integer(node.as_integer()->get(), at);
            return;
        case toml::node_type::floating_point:
            builder.number(node.as_floating_point()->get(), at);
            return;
        case toml::node_type::boolean:
            builder.boolean(node.as_boolean()->get(), at);
            return;
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: {
            std::ostringstream text;
            node.visit([&](const auto& value) { text << value; });
            builder.string(text.str(), at, Kind::DateTime);
            return;
        }
        case toml::node_type::none:
            builder.null(at);
            return;
    }
}

}  // namespace

Result<Document, ReadError> parse_toml(std::string_view text) {
    if (text.data() == nullptr) text = std::string_view("");
    if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2)
        return Err(ReadError{"document too large to read", "", {}});
    try {
        const toml::table root = toml::parse(text);
        DocumentBuilder builder;
        add_node(root, builder);
        if (builder.overflowed()) return Err(ReadError{"document too large to read", "", {}});
        return builder.finish();
    } catch (const toml::parse_error& error) {
        return Err(ReadError{escape_invalid_utf8(error.description()), "", position_of(error.source())});
    } catch (const std::exception& error) {
        return Err(ReadError{escape_invalid_utf8(error.what()), "", {}});
    }
}

}  // namespace engine::reader
