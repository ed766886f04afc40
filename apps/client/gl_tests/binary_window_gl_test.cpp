// The program on a real display: its window as the X server sees it is "Quillmere" at 1024 × 640, closing
// it the way a window manager does (WM_DELETE_WINDOW) ends the program with status 0, and the telemetry
// file of a few seconds' run holds canonical JSON lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../tests/child_process.hpp"
#include "engine/core/temp_dir.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>

#include "x11_close/x11_close.hpp"

namespace {

// Other tests on the same display open and close windows at any moment: one listed by XQueryTree may be
// gone by the time its name is asked for. Xlib's default handler would end the test on that BadWindow;
// a window that vanished is simply not ours.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The top-level window named "Quillmere" that process `pid` opened. Other tests on the same display show
// windows of that name too, so the name alone (xwininfo -name) could pick one of theirs.
std::optional<Window> quillmere_of(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const auto previous_handler = XSetErrorHandler(ignore_x_error);
    std::optional<Window> found;
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (pid_atom != None &&
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            const bool named = XFetchName(display, children[i], &name) != 0 && name != nullptr &&
                               std::string_view(name) == "Quillmere";
            if (name != nullptr) XFree(name);
            if (!named) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data != nullptr) {
                if (format == 32 && items == 1 &&
                    *reinterpret_cast<const unsigned long*>(data) == static_cast<unsigned long>(pid))
                    found = children[i];
                XFree(data);
            }
        }
    }
    if (children != nullptr) XFree(children);
    XSync(display, False);
    XSetErrorHandler(previous_handler);
    XCloseDisplay(display);
    return found;
}

// What xwininfo reports for one window.
std::string xwininfo(Window window) {
    const std::string command = "xwininfo -id " + std::to_string(window) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
    return text;
}

void request_close(Window window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    x11_close::request_close(display, window);
    XCloseDisplay(display);
}

// ZANDREL_LOG_DIR is where the telemetry goes; /dev/null names a directory that cannot be made, so no
// file is left.
std::vector<std::string> passed_environment(const std::string& log_dir = "/dev/null") {
    // Libraries that SDL loads and unloads again keep a few allocations whose module is gone by the time
    // the leak check runs, so no suppression can name them; the program's own leaks are checked in-process
    // by the assembly tests.
    std::vector<std::string> env{"ZANDREL_NETCODE_KEY=" + std::string(64, 'd'), "ASAN_OPTIONS=detect_leaks=0",
                                 "ZANDREL_LOG_DIR=" + log_dir};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "HOME"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

// Waits up to 30 s for the program's window to appear.
std::optional<Window> await_window(const child_process::Child& program) {
    std::optional<Window> window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(window = quillmere_of(program.pid())) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return window;
}

std::vector<std::filesystem::path> telemetry_files(const std::filesystem::path& log_dir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(log_dir / "telemetry", error))
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    return files;
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has_frames_line(const std::filesystem::path& log_dir) {
    for (const auto& file : telemetry_files(log_dir))
        for (const auto& line : lines_of(file))
            if (line.find("\"kind\":\"frames\"") != std::string::npos) return true;
    return false;
}

TEST(ProgramWindow, IsQuillmereAt1024x640AndClosingItExitsWithZero) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
    child_process::Child program(ZANDREL_CLIENT_BINARY, {}, passed_environment());

    const auto window = await_window(program);
    ASSERT_TRUE(window.has_value()) << "no window named Quillmere appeared";
    const std::string info = xwininfo(*window);
    EXPECT_NE(info.find("\"Quillmere\""), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 1024\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 640\n"), std::string::npos) << info;

    request_close(*window);
    const child_process::Outcome outcome = program.finish(std::chrono::seconds(30));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

TEST(ProgramWindow, TelemetryOfAFewSecondsIsCanonicalJsonLinesStartingWithTheRun) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
    const auto log_dir = engine::TemporaryDirectory::create_or_none("quillmere-gl-");
    ASSERT_FALSE(log_dir.path().empty());
    child_process::Child program(ZANDREL_CLIENT_BINARY, {}, passed_environment(log_dir.path().string()));
    const auto window = await_window(program);
    ASSERT_TRUE(window.has_value()) << "no window named Quillmere appeared";

    std::this_thread::sleep_for(std::chrono::seconds(3));
    // A machine under load draws slowly: a report needs a second of frames, however long they take.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!has_frames_line(log_dir.path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    request_close(*window);
    const child_process::Outcome outcome = program.finish(std::chrono::seconds(30));
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    const auto files = telemetry_files(log_dir.path());
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> lines = lines_of(files.front());
    ASSERT_FALSE(lines.empty());
    std::size_t frames_lines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << "line " << i << ": " << line;
        EXPECT_EQ(parsed.dump(), line) << "line " << i;
        ASSERT_TRUE(parsed.is_object() && parsed.contains("kind")) << line;
        EXPECT_EQ(parsed["kind"] == "run", i == 0) << "line " << i << ": " << line;
        if (parsed["kind"] != "frames") continue;
        ++frames_lines;
        EXPECT_EQ(parsed["window_px"], nlohmann::json::array({1024, 640})) << line;
        std::uint64_t bucketed = 0;
        for (const auto& count : parsed["frame_buckets"]) bucketed += count.get<std::uint64_t>();
        EXPECT_EQ(bucketed, parsed["frames"].get<std::uint64_t>()) << line;
    }
    EXPECT_GE(frames_lines, 1u);
}

}  // namespace
