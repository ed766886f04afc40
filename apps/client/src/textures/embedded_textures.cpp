// Views of the texture files that the build embeds.
#include "zandrel_client/textures/embedded_textures.hpp"

#include <string_view>

#include "zandrel_embedded/ground_dirt_png.hpp"
#include "zandrel_embedded/ground_grass_data_png.hpp"
#include "zandrel_embedded/ground_grass_png.hpp"
#include "zandrel_embedded/ground_understory_data_png.hpp"
#include "zandrel_embedded/ground_understory_png.hpp"
#include "zandrel_embedded/ground_wash_png.hpp"
#include "zandrel_embedded/white_paper_png.hpp"

namespace zandrel_client::textures {
namespace {

// Hands out embedded files as spans of unsigned bytes, each accessor passing its text view through
// this one helper. Nothing is copied or decoded, so a span is valid only as long as the embedded
// data behind it. The length comes from the view and not from a terminator, because PNG data
// contains zero bytes.
std::span<const std::uint8_t> bytes(std::string_view file) {
    return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

}  // namespace

// The temporary string view may end with this call, since it owns nothing; the span points at the
// embedded characters themselves.
std::span<const std::uint8_t> white_paper_png() { return bytes(zandrel_embedded::white_paper_png()); }
std::span<const std::uint8_t> ground_dirt_png() { return bytes(zandrel_embedded::ground_dirt_png()); }
std::span<const std::uint8_t> ground_grass_png() { return bytes(zandrel_embedded::ground_grass_png()); }
std::span<const std::uint8_t> ground_grass_data_png() {
    return bytes(zandrel_embedded::ground_grass_data_png());
}
std::span<const std::uint8_t> ground_wash_png() { return bytes(zandrel_embedded::ground_wash_png()); }
std::span<const std::uint8_t> ground_understory_png() {
    return bytes(zandrel_embedded::ground_understory_png());
}
std::span<const std::uint8_t> ground_understory_data_png() {
    return bytes(zandrel_embedded::ground_understory_data_png());
}

}  // namespace zandrel_client::textures
