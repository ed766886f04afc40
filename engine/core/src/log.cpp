// The installed sink, the spans open on each thread, the default line and the capture used by tests.
#include "engine/core/log.hpp"

#include <cstdio>
#include <utility>

#include "engine/core/console.hpp"

namespace engine::log {
namespace {

void write_to_stderr(const Record& record) {
    const std::string line = plain_line(record);
    // The line is built first and written in one call, so that other threads' stdio output to
    // stderr does not land inside it.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

Sink& installed_sink() {
    // Initialised on first use, so logging also works from the constructors of static objects in
    // other files.
    static Sink sink = write_to_stderr;
    return sink;
}

std::vector<SpanRecord>& open_spans() {
    // One list per thread, outermost span first. Span adds to it and removes from it, and write
    // copies it into each record.
    thread_local std::vector<SpanRecord> spans;
    return spans;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Trace:
            return "TRACE";
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warn:
            return "WARN";
        case Level::Error:
            return "ERROR";
    }
    return "?";
}

// An empty sink is replaced by the stderr one, which lets write call the installed sink without a
// check. The previous sink is returned so that the caller can put it back.
Sink set_sink(Sink sink) { return std::exchange(installed_sink(), sink ? std::move(sink) : write_to_stderr); }

Sink discarding_sink() {
    return [](const Record&) {};
}

// Spans are left out here; console_line is the form that shows them.
std::string plain_line(const Record& record) {
    std::string line = fmt::format("{} {}: {}", level_name(record.level), escape_for_console(record.target),
                                   escape_for_console(record.message));
    for (const Field& field : record.fields)
        line += fmt::format(" {}={}", escape_for_console(field.name), escape_for_console(field.value));
    line += '\n';
    return line;
}

void write(Level level, std::string_view target, std::string message, std::vector<Field> fields) {
    // The record gets its own copy of the open spans, so a sink may keep it after those spans have
    // closed.
    installed_sink()(Record{level, std::string(target), std::move(message), std::move(fields), open_spans()});
}

Span::Span(std::string_view name, Fields fields) {
    open_spans().push_back(SpanRecord{std::string(name), std::vector<Field>(fields)});
}

// Removes the last entry, whichever Span added it. Spans must therefore end in reverse order of
// creation and on the thread that opened them, as block scope ensures.
Span::~Span() { open_spans().pop_back(); }

Capture::Capture() {
    // The sink holds this object's address, so the Capture must stay in place while installed. The
    // previous sink receives nothing during that time.
    previous_ = set_sink([this](const Record& record) { records_.push_back(record); });
}

// Restores what was installed at construction, so nested captures have to end innermost first.
Capture::~Capture() { set_sink(std::move(previous_)); }

bool Capture::contains(Level level, std::string_view text) const {
    // The level must match exactly, and only the message is searched, not the target or the
    // fields.
    for (const Record& record : records_)
        if (record.level == level && record.message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace engine::log
