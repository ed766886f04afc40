// The connection key that client and server share: the one secret of the secure connection. Its bytes
// leave the value only inside the networking layer, where tokens are sealed and opened; every printed
// form is "NetcodeKey(<hidden>)", and the bytes are wiped when the value goes away.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace engine::net {

// Why a text is not a key. The reader that took the text from somewhere names that place.
struct KeyTextError {
    enum class Kind : std::uint8_t {
        WrongLength,  // the trimmed text is not 64 bytes long
        NotHex,       // a byte that is no hex digit
    };
    Kind kind = Kind::WrongLength;
    std::size_t characters = 0;  // characters (not bytes) of the trimmed text
    friend bool operator==(const KeyTextError&, const KeyTextError&) = default;
};

class NetcodeKey {
  public:
    static constexpr std::size_t size = 32;

    explicit NetcodeKey(const std::array<std::uint8_t, size>& bytes) : bytes_(bytes) {}
    NetcodeKey(const NetcodeKey& other) = default;
    NetcodeKey& operator=(const NetcodeKey& other) = default;
    ~NetcodeKey();

    // 64 hex digits (either case) with white space around them allowed.
    static engine::Result<NetcodeKey, KeyTextError> from_hex(std::string_view raw);

    std::string debug() const { return "NetcodeKey(<hidden>)"; }
    friend std::ostream& operator<<(std::ostream& out, const NetcodeKey& key) { return out << key.debug(); }
    // Constant-time comparison.
    friend bool operator==(const NetcodeKey& a, const NetcodeKey& b);

  private:
    friend struct NetcodeKeyAccess;
    std::array<std::uint8_t, size> bytes_;
};

}  // namespace engine::net

template <>
struct fmt::formatter<engine::net::NetcodeKey> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const engine::net::NetcodeKey& key, Context& context) const {
        return fmt::formatter<std::string_view>::format(key.debug(), context);
    }
};
