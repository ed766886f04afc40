// Timestamp queries around the passes of a frame, read a few frames later so that nothing waits on them.
#include "pass_timing.hpp"

#include "engine/core/process.hpp"

#include <fmt/format.h>

namespace engine {

// The timer is on only if the variable names a file that opens; otherwise the frame methods return
// at once and issue no GL calls.
PassTimer::PassTimer() {
    if (const auto path = process_env("ZANDREL_PASS_TIMES"); path && !path->empty())
        out_.open(*path, std::ios::app);
    last_write_ = std::chrono::steady_clock::now();
}

// Needs the GL context to be still current if any queries were made.
PassTimer::~PassTimer() {
    for (Frame& f : frames_)
        if (!f.queries.empty()) glDeleteQueries(static_cast<GLsizei>(f.queries.size()), f.queries.data());
}

void PassTimer::begin_frame() {
    if (!on()) return;
    Frame& f = frames_[current_];
    if (f.pending) collect(f);  // the oldest frame in flight: wait for it rather than lose it
    f.used = 0;
    f.passes.clear();
    cpu_start_ = std::chrono::steady_clock::now();
    // The opening stamp has no pass of its own; collect() starts at index 1, so the empty name
    // does not reach the totals.
    mark("");
}

void PassTimer::mark(const std::string& pass) {
    if (!on()) return;
    Frame& f = frames_[current_];
    // Queries are kept from frame to frame, and a new one is made only when a frame has more marks
    // than its slot has seen before.
    if (f.used == f.queries.size()) {
        f.queries.push_back(0);
        glGenQueries(1, &f.queries.back());
    }
    glQueryCounter(f.queries[f.used++], GL_TIMESTAMP);
    f.passes.push_back(pass);
}

// Asking for GL_QUERY_RESULT waits until the GPU has reached the stamp, so end_frame() checks
// first and only begin_frame() may stall here.
void PassTimer::collect(Frame& f) {
    std::vector<GLuint64> stamps(f.used);
    for (std::size_t i = 0; i < f.used; ++i) glGetQueryObjectui64v(f.queries[i], GL_QUERY_RESULT, &stamps[i]);
    // Each pass gets the time since the previous mark: stamps of 5000000 and 7500000 ns add 2.5 ms
    // to the second one's name. Passes sharing a name are summed.
    for (std::size_t i = 1; i < f.used; ++i)
        totals_ms_[f.passes[i]] += static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6;
    ++frames_done_;
    f.pending = false;
}

void PassTimer::end_frame() {
    if (!on()) return;
    const auto now = std::chrono::steady_clock::now();
    cpu_ms_ += std::chrono::duration<double, std::milli>(now - cpu_start_).count();
    frames_[current_].pending = true;
    current_ = (current_ + 1) % kFramesInFlight;
    for (Frame& f : frames_) {
        if (!f.pending || f.used == 0) continue;
        GLint ready = 0;
        // The last stamp is the last one the GPU reaches, so it answers for the frame. A frame
        // that is not ready stays pending for a later call.
        glGetQueryObjectiv(f.queries[f.used - 1], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (ready != 0) collect(f);
    }
    if (now - last_write_ < std::chrono::seconds(1)) return;
    last_write_ = now;
    const auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    std::string passes;
    for (const auto& [name, ms] : totals_ms_)
        passes += fmt::format("{}\"{}\":{:.3f}", passes.empty() ? "" : ",", name, ms);
    // The totals are not reset after a write, so the cost of an interval is the difference between
    // two lines.
    out_ << fmt::format("{{\"t_ms\":{},\"frames\":{},\"draw_cpu_ms\":{:.3f},\"gpu_ms\":{{{}}}}}\n", wall_ms,
                        frames_done_, cpu_ms_, passes);
    out_.flush();
}

}  // namespace engine
