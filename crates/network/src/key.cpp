// Where the connection key comes from: the variable's hex text, or the local-play key file beside the
// program for loopback play.
#include <fmt/format.h>
#include <sodium.h>

#include <fstream>
#include <system_error>

#include "engine/net/platform.hpp"
#include "key.hpp"

namespace zandrel_network {

using detail::fail;

namespace {

// The connection key is looked for in the key variable first, and only a loopback address may fall
// back to the local source. local_play_key is such a source and reads a file through
// read_local_key_file. Texts from both places end in key_from_hex, whose errors name the source
// and the number of characters but not the text itself. A variable that is set but malformed is an
// error and does not lead on to the file.
engine::Unexpected<ConfigError> unreadable(const std::string& shown) {
    return fail(fmt::format(
        "Schlüssel für lokales Spiel fehlt: {} ist nicht lesbar; {} setzen oder die Datei anlegen (64 "
        "Hex-Zeichen, z. B. von `openssl rand -hex 32`)",
        shown, detail::key_variable));
}

}  // namespace

engine::Result<NetcodeKey, ConfigError> key_from_hex(std::string_view source, std::string_view text) {
    auto key = NetcodeKey::from_hex(text);
    if (key) return *key;
    if (key.error().kind == engine::net::KeyTextError::Kind::WrongLength) {
        return fail(
            fmt::format("{}: erwartet 64 Hex-Zeichen (32 Byte, z. B. von `openssl rand -hex 32`), gefunden "
                        "{} Zeichen",
                        source, key.error().characters));
    }
    return fail(fmt::format("{}: enthält Zeichen, die keine Hex-Ziffern (0-9, a-f) sind", source));
}

engine::Result<NetcodeKey, ConfigError> read_local_key_file(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const std::string shown = path.string();
    // With an error code, status reports failure without throwing. A missing file and one that
    // cannot be examined get the same message.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        return unreadable(shown);
    }
    // The type is checked before opening, because reading from something like a pipe could block.
    // Links are followed, so a link to a regular file passes.
    if (!fs::is_regular_file(status))
        return fail(fmt::format("Schlüssel für lokales Spiel: {} ist keine gewöhnliche Datei", shown));
    // One read bit for group or others is enough to refuse the file: 0640 fails, 0600 passes.
    const fs::perms readable_by_others = fs::perms::group_read | fs::perms::others_read;
    if ((status.permissions() & readable_by_others) != fs::perms::none) {
        return fail(fmt::format(
            "Schlüssel für lokales Spiel: {} ist für Gruppe oder andere lesbar (Rechte {:03o}); nur der "
            "Besitzer darf ihn lesen (chmod 600 {})",
            shown, static_cast<unsigned>(status.permissions() & fs::perms::mask), shown));
    }
    std::ifstream file(path, std::ios::binary);
    // The buffer is one byte larger than the limit, so a file that is too big shows itself by
    // filling it, without being read whole.
    std::string text(local_key_file_limit + 1, '\0');
    if (file) file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends with both the fail and the end-of-file bit set, which is
    // the normal case. Failure without end of file means that it could not be opened or read.
    if (!file && !file.eof()) {
        sodium_memzero(text.data(), text.size());
        return unreadable(shown);
    }
    // Only the bytes really read may count. The rest of the buffer is zero characters, which would
    // spoil the length check.
    const auto length = static_cast<std::size_t>(file.gcount());
    auto key =
        length > local_key_file_limit
            ? engine::Result<NetcodeKey, ConfigError>(fail(fmt::format(
                  "Schlüssel für lokales Spiel: {} ist größer als {} Byte; erwartet werden 64 Hex-Zeichen",
                  shown, local_key_file_limit)))
            : key_from_hex(shown, std::string_view(text).substr(0, length));
    // The wipe has to come after the parsing, which works on a view of this buffer. sodium_memzero
    // is used because a plain fill just before the end of a buffer's life may be optimised away.
    sodium_memzero(text.data(), text.size());
    return key;
}

engine::Result<NetcodeKey, ConfigError> local_play_key() {
    // If the program's directory is unknown, the bare file name is used, which refers to the
    // working directory.
    const auto directory = engine::net::program_directory();
    return read_local_key_file(directory ? *directory / "netcode_local.key"
                                         : std::filesystem::path("netcode_local.key"));
}

namespace detail {

engine::Result<NetcodeKey, ConfigError> key_for(const Lookup& lookup, bool loopback,
                                                const LocalKeySource& local_key, const std::string& missing) {
    const LookupValue value = lookup(key_variable);
    if (const auto* e = std::get_if<ConfigError>(&value)) return engine::Err(*e);
    if (const auto* text = std::get_if<std::string>(&value)) return key_from_hex(key_variable, *text);
    if (loopback) return local_key();
    return fail(missing);
}

}  // namespace detail
}  // namespace zandrel_network
