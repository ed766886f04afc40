// The one logging entry point of the engine and the game: an event of level, target, message and named
// fields, inside the spans open on its thread, goes to the installed sink. Tests capture events.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);

// One named value of an event or a span, kept as its formatted text.
struct Field {
    std::string name;
    std::string value;

    Field(std::string_view field_name, std::string field_value)
        : name(field_name), value(std::move(field_value)) {}
    Field(std::string_view field_name, std::string_view field_value) : name(field_name), value(field_value) {}
    Field(std::string_view field_name, const char* field_value) : name(field_name), value(field_value) {}
    template <class T>
    Field(std::string_view field_name, const T& field_value)
        : name(field_name), value(fmt::format("{}", field_value)) {}

    friend bool operator==(const Field&, const Field&) = default;
};

using Fields = std::initializer_list<Field>;

struct SpanRecord {
    std::string name;
    std::vector<Field> fields;
    friend bool operator==(const SpanRecord&, const SpanRecord&) = default;
};

struct Record {
    Level level;
    std::string target;
    std::string message;
    std::vector<Field> fields;
    // The spans open when the event was written, outermost first.
    std::vector<SpanRecord> spans;
};

using Sink = std::function<void(const Record&)>;

// Replaces the sink; returns the previous one. The default sink writes "LEVEL target: message" lines
// (see plain_line) to the error stream.
Sink set_sink(Sink sink);

// A sink that drops every event, for the stretch of a program where nothing may be printed.
Sink discarding_sink();

// The framework's own line: "LEVEL target: message key=value", ending in a line feed, its texts escaped
// for the console.
std::string plain_line(const Record& record);

void write(Level level, std::string_view target, std::string message, std::vector<Field> fields = {});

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

// The same with named fields: log::info("game_console", {{"client_id", id}}, "Verbunden");
template <class... Args>
void trace(std::string_view target, Fields fields, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Trace, target, fmt::format(format, std::forward<Args>(args)...), fields);
}
template <class... Args>
void debug(std::string_view target, Fields fields, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...), fields);
}
template <class... Args>
void info(std::string_view target, Fields fields, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...), fields);
}
template <class... Args>
void warn(std::string_view target, Fields fields, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...), fields);
}
template <class... Args>
void error(std::string_view target, Fields fields, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...), fields);
}

// An enclosing span: every event written on this thread while it lives carries its name and fields.
// Spans nest in the order they are opened and must close in reverse order, as scopes do.
class Span {
  public:
    explicit Span(std::string_view name, Fields fields = {});
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;
};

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
