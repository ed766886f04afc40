// Quoting of error texts for the diagnostic form, shared by every error type of the library.
#include "zandrel_content/error.hpp"

#include <fmt/format.h>

namespace zandrel_content {

std::string quote_for_debug(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out.push_back(c);  // UTF-8 beyond ASCII passes through as written
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace zandrel_content
