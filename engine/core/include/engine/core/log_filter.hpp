// Which log events a sink shows: a default level plus levels per target, written as directives such as
// "error,game_console=debug". A target's directive also covers its "::" children; the longest wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/result.hpp"

namespace engine::log {

class Filter {
  public:
    // Directives separated by commas, each `level` or `target=level`; levels are trace, debug, info,
    // warn, error and off, in any letter case; blanks around a directive are ignored. Without a bare
    // level, targets that no directive names show nothing. The error names the first unusable directive.
    static Result<Filter, std::string> parse(std::string_view text);

    bool enabled(Level level, std::string_view target) const;

    // A lowest level above every level: nothing passes.
    static constexpr int kOff = static_cast<int>(Level::Error) + 1;

  private:
    struct Directive {
        std::string target;
        int lowest;  // the lowest Level shown, as a number, or kOff
    };
    int default_lowest_ = kOff;
    std::vector<Directive> directives_;
};

}  // namespace engine::log
