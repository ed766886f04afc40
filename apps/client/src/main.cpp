// Entry point of the Quillmere client. The window, the simulation and the connection are not built yet,
// so the program only reports what this build contains.
#include <cstdio>

int main() {
    std::puts("Quillmere client: only the engine foundation is built so far; no window or game yet.");
    return 0;
}
