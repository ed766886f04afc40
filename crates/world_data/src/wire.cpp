// The reader's text path and the wording of read failures.
#include "zandrel_world_data/wire.hpp"

#include <string>

#include "engine/core/utf8.hpp"

namespace zandrel_world_data {

// Words read failures and reads length-prefixed text. read_text takes a u64 length, compares it
// with the bytes left, and accepts the bytes only if they are UTF-8; once the length is read,
// either failure moves the reader back to where the length began. to_string joins the wording from
// describe with the error's byte offset.
std::string_view describe(WireErrorKind kind) {
    switch (kind) {
        case WireErrorKind::UnexpectedEnd:
            return "the input ended early";
        case WireErrorKind::MalformedInteger:
            return "malformed integer";
        case WireErrorKind::BadBool:
            return "bad bool";
        case WireErrorKind::BadOptionalTag:
            return "bad optional tag";
        case WireErrorKind::BadText:
            return "bad text (not UTF-8)";
        case WireErrorKind::InvalidValue:
            return "invalid value";
    }
    // Reached by a value that no case names.
    return "unknown read failure";
}

std::string to_string(const WireError& error) {
    std::string line(describe(error.kind));
    line += " at byte ";
    line += std::to_string(error.offset);
    return line;
}

WireResult<std::string> WireReader::read_text() {
    const std::size_t start = in_.position();
    auto length = read_u64();
    if (!length) return engine::Err(length.error());
    // Compared before any allocation, so a huge announced length costs nothing.
    if (*length > remaining()) {
        in_.rewind(start);
        return fail(WireErrorKind::UnexpectedEnd, start);
    }
    // value() is taken unchecked because the comparison above has already shown that this many
    // bytes remain.
    const auto bytes = in_.read_bytes(static_cast<std::size_t>(*length)).value();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!engine::utf8::is_valid(text)) {
        in_.rewind(start);
        return fail(WireErrorKind::BadText, start);
    }
    // Copied, so the result owns its characters instead of viewing the reader's input.
    return std::string(text);
}

}  // namespace zandrel_world_data
