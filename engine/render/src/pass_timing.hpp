// GPU time per pass of each frame from GL timestamp queries, compiled into benchmark builds only: with
// ZANDREL_PASS_TIMES naming a file, the running totals per pass are appended to it once a second.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace engine {

class PassTimer {
  public:
    PassTimer();
    ~PassTimer();
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    bool on() const { return out_.is_open(); }
    // Marks the start of the frame's GPU work; the CPU time of the frame's drawing starts here too.
    void begin_frame();
    // Marks the end of a pass that began at the previous mark.
    void mark(const std::string& pass);
    // After the present: reads the frames whose queries are done and writes the totals when a second passed.
    void end_frame();

  private:
    struct Frame {
        std::vector<GLuint> queries;
        std::vector<std::string> passes;
        std::size_t used = 0;
        bool pending = false;
    };
    static constexpr std::size_t kFramesInFlight = 4;
    std::array<Frame, kFramesInFlight> frames_;
    std::size_t current_ = 0;
    std::chrono::steady_clock::time_point cpu_start_;
    std::map<std::string, double> totals_ms_;
    double cpu_ms_ = 0.0;
    std::uint64_t frames_done_ = 0;
    std::chrono::steady_clock::time_point last_write_;
    std::ofstream out_;

    void collect(Frame& f);
};

}  // namespace engine
