// Default log sink and the capture used by tests.
#include "engine/core/log.hpp"

#include <cstdio>
#include <utility>

namespace engine::log {
namespace {

void write_to_stderr(const Record& record) {
    std::fprintf(stderr, "%.*s %s: %s\n", static_cast<int>(level_name(record.level).size()),
                 level_name(record.level).data(), record.target.c_str(), record.message.c_str());
}

Sink& installed_sink() {
    static Sink sink = write_to_stderr;
    return sink;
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

Sink set_sink(Sink sink) { return std::exchange(installed_sink(), sink ? std::move(sink) : write_to_stderr); }

void write(Level level, std::string_view target, std::string message) {
    installed_sink()(Record{level, std::string(target), std::move(message)});
}

Capture::Capture() {
    previous_ = set_sink([this](const Record& record) { records_.push_back(record); });
}

Capture::~Capture() { set_sink(std::move(previous_)); }

bool Capture::contains(Level level, std::string_view text) const {
    for (const Record& record : records_)
        if (record.level == level && record.message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace engine::log
