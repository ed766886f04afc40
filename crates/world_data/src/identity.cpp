// CharacterId: construction, the players' display label and its wire form.
#include "zandrel_world_data/identity.hpp"

#include <unicode/urename.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "engine/core/utf8.hpp"

namespace zandrel_world_data::identity {

namespace {

// The full upper-case mapping of one code point (ß → SS, ŉ → ʼN) with the root locale, so the
// environment's locale never matters (no Turkish dotted I). Empty when ICU refuses.
std::string upper_case(std::string_view code_point) {
    UChar utf16[4];
    int32_t utf16_length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(utf16, 4, &utf16_length, code_point.data(), static_cast<int32_t>(code_point.size()),
                  &status);
    if (U_FAILURE(status)) return {};
    // Full case mappings expand to at most three code points.
    UChar upper[16];
    const int32_t upper_length = u_strToUpper(upper, 16, utf16, utf16_length, "", &status);
    if (U_FAILURE(status)) return {};
    char utf8[64];
    int32_t utf8_length = 0;
    u_strToUTF8(utf8, 64, &utf8_length, upper, upper_length, &status);
    if (U_FAILURE(status)) return {};
    return std::string(utf8, static_cast<std::size_t>(utf8_length));
}

void append_capitalised(std::string& out, std::string_view piece) {
    const auto decoded = engine::utf8::decode(piece);
    const std::size_t first = decoded ? decoded->length : 0;
    // An id made by from_text is not checked for UTF-8; a piece that does not start with a whole code point
    // is shown as it stands rather than guessed at.
    if (first == 0) {
        out += piece;
        return;
    }
    const std::string upper = upper_case(piece.substr(0, first));
    out += upper.empty() ? piece.substr(0, first) : std::string_view(upper);
    out += piece.substr(first);
}

}  // namespace

std::optional<CharacterId> CharacterId::from_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return CharacterId(std::string(text));
}

std::optional<CharacterId> CharacterId::from_text(std::string&& text) {
    if (text.empty()) {
        std::string released = std::move(text);  // taken over even when refused
        return std::nullopt;
    }
    return CharacterId(std::move(text));
}

std::string CharacterId::label() const {
    std::string out;
    out.reserve(text_.size() + 4);
    std::string_view rest = text_;
    while (true) {
        const std::size_t underscore = rest.find('_');
        append_capitalised(out, rest.substr(0, underscore));
        if (underscore == std::string_view::npos) break;
        out += ' ';
        rest.remove_prefix(underscore + 1);
    }
    return out;
}

}  // namespace zandrel_world_data::identity

namespace zandrel_world_data {

void WireCodec<identity::CharacterId>::encode(WireWriter& writer, const identity::CharacterId& value) {
    writer.write_text(value.text_);
}

// Accepts the empty text: only from_text insists on a non-empty key; meaning is checked by the users.
WireResult<identity::CharacterId> WireCodec<identity::CharacterId>::decode(WireReader& reader) {
    auto text = reader.read_text();
    if (!text) return engine::Err(text.error());
    return identity::CharacterId(std::move(*text));
}

}  // namespace zandrel_world_data
