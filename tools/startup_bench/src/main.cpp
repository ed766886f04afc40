// tools/startup_bench N [client binary]: starts one Xvfb, launches the client N times one after another and
// times each from the spawn to the first damage event of the window "Quillmere" (its first swap), then
// closes it as a window manager would. Prints every time, the median and the maximum.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "x11_close/x11_close.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Starts Xvfb on the first free display it finds and returns that display's number.
std::optional<int> start_xvfb(pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                        "-screen",       "0",          "1280x1024x24",
                                        "-nolisten",     "tcp"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    pid = spawn(args, env);
    close(fds[1]);
    if (pid < 0) return std::nullopt;
    char buffer[32] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) return std::nullopt;
    return std::atoi(buffer);
}

bool named_quillmere(Display* display, Window window) {
    char* name = nullptr;
    const bool match =
        XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, "Quillmere") == 0;
    if (name != nullptr) XFree(name);
    return match;
}

// One launch: spawn → first damage of the Quillmere window, in seconds; none when it never showed.
std::optional<double> launch(Display* display, int damage_event, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    const auto start = Clock::now();
    const pid_t pid = spawn(args, env);
    if (pid < 0) return std::nullopt;
    std::optional<double> seconds;
    std::optional<Window> shown;
    const auto deadline = start + std::chrono::seconds(30);
    while (!seconds && Clock::now() < deadline) {
        if (XPending(display) == 0) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        // Every new top-level window is watched from its creation on, so no early frame is missed.
        if (event.type == CreateNotify && event.xcreatewindow.parent == root)
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        if (event.type == damage_event + XDamageNotify) {
            const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
            if (named_quillmere(display, damage->drawable)) {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                shown = damage->drawable;
            }
        }
    }
    if (shown) x11_close::request_close(display, *shown);
    // A program that does not close within its grace time is stopped, and the run counts as failed.
    const auto close_deadline = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, nullptr, WNOHANG) != pid) {
        if (Clock::now() > close_deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XSelectInput(display, root, NoEventMask);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    if (runs < 1 || runs > 1000) {
        std::fprintf(stderr, "usage: startup_bench N [client binary]  (1 <= N <= 1000)\n");
        return 2;
    }
    const std::string program = argc > 2 ? argv[2] : ZANDREL_CLIENT_BINARY;

    pid_t xvfb = -1;
    const std::optional<int> number = start_xvfb(xvfb);
    if (!number) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::string display_name = ":" + std::to_string(*number);
    Display* display = XOpenDisplay(display_name.c_str());
    int damage_event = 0;
    int damage_error = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "no X display with the DAMAGE extension at %s\n", display_name.c_str());
        kill(xvfb, SIGTERM);
        return 1;
    }

    const std::vector<std::string> env{"DISPLAY=" + display_name,
                                       "ZANDREL_NETCODE_KEY=" + std::string(64, '5'),
                                       "ASAN_OPTIONS=detect_leaks=0", "ZANDREL_LOG_DIR=/dev/null"};
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        const auto seconds = launch(display, damage_event, {program}, env);
        if (seconds) {
            times.push_back(*seconds);
            std::printf("run %d: %.3f s\n", i + 1, *seconds);
        } else {
            ++failed;
            std::printf("run %d: no frame\n", i + 1);
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);

    if (times.empty()) return 1;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    std::printf("launches %zu, failed %d, median %.3f s, max %.3f s (targets: median <= 1.5 s, max <= 2 s)\n",
                n, failed, median, times.back());
    return failed == 0 ? 0 : 1;
}
