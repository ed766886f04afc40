// The one logging entry point of the engine and the game: a record of level, target and message goes to
// the installed sink. The client installs its console format at start-up; tests capture records.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);

struct Record {
    Level level;
    std::string target;
    std::string message;
};

using Sink = std::function<void(const Record&)>;

// Replaces the sink; returns the previous one. The default sink writes "LEVEL target: message" lines
// to the error stream.
Sink set_sink(Sink sink);

void write(Level level, std::string_view target, std::string message);

template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Trace, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}

// Collects every record written while it lives, in place of the installed sink (for tests).
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    const std::vector<Record>& records() const { return records_; }
    bool contains(Level level, std::string_view text) const;

  private:
    std::vector<Record> records_;
    Sink previous_;
};

}  // namespace engine::log
