// The temporary map directory. Its name keeps the readable prefix, tag and process id, and ends in the
// platform temporary directory's random part, so no other user or earlier run can have planted files in it.
#include "zandrel_map_data/temp.hpp"

#include <fmt/format.h>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "engine/core/process.hpp"

namespace zandrel_map_data::temp {

namespace {

std::string failure(std::string_view label, const std::error_code& error) {
    return fmt::format("{}: {} (os error {})", label, error.message(), error.value());
}

engine::Result<void, std::error_code> write_file(const std::filesystem::path& path,
                                                 std::string_view content) {
    // Truncation is what makes a later room file replace an earlier one of the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so an error such as a full disk shows up here; left to the
    // destructor it would go unnoticed.
    if (out) out.close();
    if (!out) {
        // A stream need not set errno, and an error code of 0 would read as success, so EIO takes
        // the place of a zero.
        const int error = errno != 0 ? errno : EIO;
        return engine::Err(std::error_code(error, std::generic_category()));
    }
    return {};
}

}  // namespace

bool valid_tag(std::string_view tag) {
    for (const char c : tag) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    // An empty tag also passes; the directory name then has two hyphens in a row.
    return true;
}

bool valid_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the search set; a view made from the bare literal
    // would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

engine::Result<TempMap, std::string> TempMap::create(std::string_view tag,
                                                     const std::vector<RoomFile>& rooms) {
    if (!valid_tag(tag))
        return engine::Err(failure("temp map dir", std::make_error_code(std::errc::invalid_argument)));
    // All names are checked before the directory is created, so a bad one leaves nothing on disk.
    // A name containing a separator could otherwise lead out of rooms/.
    for (const auto& [name, content] : rooms) {
        if (!valid_file_name(name))
            return engine::Err(failure("room file", std::make_error_code(std::errc::invalid_argument)));
    }

    auto made =
        engine::TemporaryDirectory::create(fmt::format("zandrel-map-{}-{}-", tag, engine::process_id()));
    if (!made) return engine::Err(failure("temp map dir", made.error()));
    // Owned from here on, so every later failure removes the directory again.
    TempMap map(std::move(*made));

    std::error_code error;
    // Must come before the room files, since opening a stream creates no directories. It is made
    // even when `rooms` is empty, because built::build_map fails if rooms/ cannot be listed.
    std::filesystem::create_directory(map.path() / "rooms", error);
    if (error) return engine::Err(failure("temp map dir", error));
    if (auto written = write_file(map.path() / "ground.json", STANDARD_LEGEND); !written)
        return engine::Err(failure("ground.json", written.error()));
    for (const auto& [name, content] : rooms) {
        if (auto written = write_file(map.path() / "rooms" / name, content); !written)
            return engine::Err(failure("room file", written.error()));
    }
    return map;
}

}  // namespace zandrel_map_data::temp
