// Arbitrary bytes into the JSON and TOML readers and every document reader built on them: nothing may
// crash, and the two JSON parsers must agree on what a text holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/reader/document.hpp"
#include "zandrel_configs/runtime_config.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_design/records.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_world_data/health_geometry.hpp"
#include "zandrel_world_data/mass_model.hpp"

namespace {

using engine::reader::Kind;
using engine::reader::Node;

bool same_tree(Node a, Node b) {
    if (a.kind() != b.kind() || a.key() != b.key() || a.size() != b.size()) return false;
    switch (a.kind()) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return a.as_bool() == b.as_bool();
        case Kind::Integer:
            return a.as_integer() == b.as_integer();
        case Kind::Unsigned:
            return a.as_unsigned() == b.as_unsigned();
        case Kind::Float:
            return a.as_float() == b.as_float() ||
                   (a.as_float() != a.as_float() && b.as_float() != b.as_float());
        case Kind::String:
        case Kind::DateTime:
            return a.as_string() == b.as_string();
        case Kind::Array:
        case Kind::Object: {
            auto left = a.children().begin();
            for (Node right : b.children()) {
                if (!same_tree(*left, right)) return false;
                ++left;
            }
            return true;
        }
    }
    return false;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "documents fuzz: %s\n", what);
    std::abort();
}

template <class Result>
void touch(const Result& result) {
    // Rendering the error exercises the description and escaping paths.
    if (!result) (void)result.error().to_string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto fast = engine::reader::parse_json(text, engine::reader::JsonParser::Fast);
    auto sax = engine::reader::parse_json(text, engine::reader::JsonParser::Sax);
    if (fast.has_value() != sax.has_value()) fail("JSON parsers disagree on acceptance");
    if (fast && !same_tree(fast->root(), sax->root())) fail("JSON parsers built different trees");
    (void)engine::reader::parse_toml(text);

    touch(zandrel_world_data::mass::MassModelDefinition::from_json(text));
    touch(zandrel_world_data::health_geometry::HealthGeometryDefinition::from_json(text));
    touch(zandrel_design::GroundLook::from_json(text));
    touch(zandrel_design::PortalDesign::from_json(text));
    touch(zandrel_design::MageEyeBeamsDesign::from_json(text));
    touch(zandrel_design::MageDesign::from_json(text));
    touch(zandrel_design::HammerDesign::from_json(text));
    touch(zandrel_design::HammerStrikeDesign::from_json(text));
    const auto character = zandrel_design::CharacterDesign::from_json(text);
    touch(character);
    (void)zandrel_design::parse_zandrel_design(text);
    touch(zandrel_configs::parse(text));

    // The whole loader with this text in place of the hammerer's document. It reads every other embedded
    // document first, the same work each time; a text the hammerer's reader refuses alone fails there
    // just as the empty input does, so only readable ones (and the empty input, for that error) go on.
    if (!character && size != 0) return 0;
    zandrel_design::DesignTexts texts = zandrel_design::DesignTexts::embedded();
    texts.hammerer = text;
    auto design = zandrel_design::load(texts);
    if (!design) (void)design.error().debug();
    return 0;
}
