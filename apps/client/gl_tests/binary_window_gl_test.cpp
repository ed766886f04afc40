// The program on a real display: its window as the X server sees it is "Quillmere" at 1024 × 640, and
// closing it the way a window manager does (WM_DELETE_WINDOW) ends the program with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/child_process.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "x11_close/x11_close.hpp"

namespace {

// What xwininfo reports for the window named "Quillmere", empty while there is none.
std::string xwininfo_quillmere() {
    FILE* pipe = popen("xwininfo -name Quillmere 2>/dev/null", "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
    return text;
}

std::optional<Window> window_id(const std::string& info) {
    const auto at = info.find("Window id: ");
    if (at == std::string::npos) return std::nullopt;
    return static_cast<Window>(std::strtoul(info.c_str() + at + 11, nullptr, 16));
}

void request_close(Window window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    x11_close::request_close(display, window);
    XCloseDisplay(display);
}

std::vector<std::string> passed_environment() {
    // Libraries that SDL loads and unloads again keep a few allocations whose module is gone by the time
    // the leak check runs, so no suppression can name them; the program's own leaks are checked in-process
    // by the assembly tests. ZANDREL_LOG_DIR names a directory that cannot be made: no telemetry file is
    // left.
    std::vector<std::string> env{"ZANDREL_NETCODE_KEY=" + std::string(64, 'd'), "ASAN_OPTIONS=detect_leaks=0",
                                 "ZANDREL_LOG_DIR=/dev/null"};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "HOME"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

TEST(ProgramWindow, IsQuillmereAt1024x640AndClosingItExitsWithZero) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
    child_process::Child program(ZANDREL_CLIENT_BINARY, {}, passed_environment());

    std::string info;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window_id(info = xwininfo_quillmere()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto window = window_id(info);
    ASSERT_TRUE(window.has_value()) << "no window named Quillmere appeared";
    EXPECT_NE(info.find("Width: 1024\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 640\n"), std::string::npos) << info;

    request_close(*window);
    const child_process::Outcome outcome = program.finish(std::chrono::seconds(30));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

}  // namespace
