// The temporary map directory. Its name keeps the readable prefix, tag and process id, but ends in a
// random part made by mkdtemp, so no other user or earlier run can have planted files in it.
#include "zandrel_map_data/temp.hpp"

#include <fmt/format.h>
#include <cerrno>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#error "the temporary map directory needs a mkdtemp counterpart on this system"
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace zandrel_map_data::temp {

namespace {

// Creates a directory whose name is `prefix` plus six random characters, readable only by this user.
engine::Result<std::filesystem::path, std::error_code> make_unique_directory(
    const std::filesystem::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return engine::Err(std::error_code(errno, std::generic_category()));
    return std::filesystem::path(pattern);
}

std::string failure(std::string_view label, const std::error_code& error) {
    return fmt::format("{}: {} (os error {})", label, error.message(), error.value());
}

engine::Result<void, std::error_code> write_file(const std::filesystem::path& path,
                                                 std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (out) out.close();
    if (!out) {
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
    return true;
}

bool valid_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

engine::Result<TempMap, std::string> TempMap::create(std::string_view tag,
                                                     const std::vector<RoomFile>& rooms) {
    if (!valid_tag(tag))
        return engine::Err(failure("temp map dir", std::make_error_code(std::errc::invalid_argument)));
    for (const auto& [name, content] : rooms) {
        if (!valid_file_name(name))
            return engine::Err(failure("room file", std::make_error_code(std::errc::invalid_argument)));
    }

    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    if (error) return engine::Err(failure("temp map dir", error));
    auto made = make_unique_directory(parent, fmt::format("zandrel-map-{}-{}-", tag, ::getpid()));
    if (!made) return engine::Err(failure("temp map dir", made.error()));
    // Owned from here on, so every later failure removes the directory again.
    TempMap map(std::move(*made));

    std::filesystem::create_directory(map.path_ / "rooms", error);
    if (error) return engine::Err(failure("temp map dir", error));
    if (auto written = write_file(map.path_ / "ground.json", STANDARD_LEGEND); !written)
        return engine::Err(failure("ground.json", written.error()));
    for (const auto& [name, content] : rooms) {
        if (auto written = write_file(map.path_ / "rooms" / name, content); !written)
            return engine::Err(failure("room file", written.error()));
    }
    return map;
}

TempMap::TempMap(TempMap&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempMap& TempMap::operator=(TempMap&& other) noexcept {
    if (this != &other) {
        TempMap old(std::move(*this));
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempMap::~TempMap() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace zandrel_map_data::temp
