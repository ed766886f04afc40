// The floor under every frame of the client on this machine: a window of the client's size whose frames only
// clear a 4x multisampled colour and depth target, resolve it straight into the window and swap, with vsync
// off. Prints one JSON line with the same statistics the frame benchmark takes from the client's telemetry.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Measures how long bare clear, resolve and swap passes take and condenses the times into averages
// and percentiles. main reads the options, opens the window and its GL context, builds the
// offscreen target, then loops through a warm-up and a measured stretch. The loop only appends to
// two lists, one of frame times and one of the worst time in each second. GL errors are read and
// GL objects deleted while the context still exists; the statistics come afterwards and need only
// the lists.
struct Options {
    double warmup = 2.0;
    double seconds = 10.0;
    int width = 1024;
    int height = 640;
    int samples = 4;
};

// Accepts only text that is a number to its last character, so "10s" and an empty string fail. The
// range test is written as a negation so that NaN fails too. On failure `out` keeps its value.
bool parse_number(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const char* what) {
    std::fprintf(stderr, "Error: %s\n", what);
    return 1;
}

// The p-th share of sorted values (nearest rank), 0 for none.
double rank_of(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0.0;
    const auto n = static_cast<double>(sorted.size());
    // With 250 values and a share of 0.99, 247.5 rounds up to rank 248, which is index 247. The
    // lower bound of 1 keeps a share of 0 from wrapping below index 0.
    const auto i = static_cast<std::size_t>(std::max(1.0, std::ceil(n * share))) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return fail("every option takes a value: --warmup S --seconds S --samples N");
        double v = 0.0;
        // Parsing is part of the condition, so a known option with a bad value falls through to
        // the usage error just like an unknown option.
        if (arg == "--warmup" && parse_number(argv[i + 1], 0.0, 3600.0, v)) {
            o.warmup = v;
        } else if (arg == "--seconds" && parse_number(argv[i + 1], 0.5, 3600.0, v)) {
            o.seconds = v;
        } else if (arg == "--samples" && parse_number(argv[i + 1], 1.0, 16.0, v)) {
            // Fractions are cut off: 4.9 becomes 4 samples.
            o.samples = static_cast<int>(v);
        } else {
            return fail("usage: zandrel_frame_floor [--warmup S] [--seconds S] [--samples N]");
        }
    }

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth buffer of its own, since depth lives in the offscreen target and
    // only colour is copied over.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("frame floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          o.width, o.height, SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return fail(SDL_GetError());
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return fail(SDL_GetError());
    SDL_GL_MakeCurrent(window, context);
    // With vsync on, the swap would wait for the display and the times would show its refresh
    // interval instead of the cost of a frame.
    SDL_GL_SetSwapInterval(0);
    int w = 0, h = 0;
    // On a high-density display the drawable can have more pixels than the window size asked for,
    // so target, viewport, blit and report all use this size.
    SDL_GL_GetDrawableSize(window, &w, &h);

    GLuint fbo = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, o.samples, GL_SRGB8_ALPHA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // Colour and depth must have the same sample count, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, o.samples, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("the multisampled target is incomplete");
    glDisable(GL_FRAMEBUFFER_SRGB);

    // Per-second records as the client's telemetry keeps them: frames, average and worst.
    std::vector<double> frames_ms, worst_per_second;
    double second_worst = 0.0;
    const auto start = Clock::now();
    auto last = start, second_start = start;
    bool measuring = false;
    bool running = true;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) running = false;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(0.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Blitting from a multisampled to a single-sampled framebuffer is what resolves the
        // samples; it requires source and destination rectangles of equal size.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);

        // The clock is read after the swap, so each time covers a whole pass of the loop, event
        // handling included.
        const auto now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        const double since = std::chrono::duration<double>(now - start).count();
        if (!measuring) {
            // The pass that crosses the end of the warm-up is dropped as well, because it began
            // before measuring did. Even a warm-up of 0 drops the first pass.
            if (since < o.warmup) continue;
            measuring = true;
            second_start = now;
            continue;  // the first measured frame starts here
        }
        frames_ms.push_back(ms);
        second_worst = std::max(second_worst, ms);
        // A second closes with the first frame that reaches it, so no frame is split between two
        // records. The unfinished second at the end is not recorded; a run that ends before its
        // first full second prints p99_worst_ms as 0.
        if (now - second_start >= std::chrono::seconds(1)) {
            worst_per_second.push_back(second_worst);
            second_worst = 0.0;
            second_start = now;
        }
        if (since >= o.warmup + o.seconds) running = false;
    }
    // glGetError clears one flag per call, hence the loop. Errors go to standard error and leave
    // the exit status alone.
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError())
        std::fprintf(stderr, "GL error 0x%x\n", err);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // Closing the window during the warm-up ends here, before the division by the frame count and
    // sorted.back(), which both need at least one frame.
    if (frames_ms.empty()) return fail("no frame was measured");

    double total = 0.0;
    for (const double ms : frames_ms) total += ms;
    std::vector<double> sorted = frames_ms;
    std::sort(sorted.begin(), sorted.end());
    std::sort(worst_per_second.begin(), worst_per_second.end());
    std::printf(
        "{\"frames\":%zu,\"average_ms\":%.4f,\"p99_ms\":%.4f,\"worst_ms\":%.4f,\"p99_worst_ms\":%.4f,"
        "\"width\":%d,\"height\":%d,\"samples\":%d}\n",
        frames_ms.size(), total / static_cast<double>(frames_ms.size()), rank_of(sorted, 0.99), sorted.back(),
        rank_of(worst_per_second, 0.99), w, h, o.samples);
    return 0;
}
