// Linked into every gl test executable: keeps the libraries that SDL and Mesa load and unload on their own
// mapped until the process ends, so LeakSanitizer can name them and the suppressions file can match them.
#include <dlfcn.h>

#include <initializer_list>

namespace {

const bool kept_mapped = [] {
    for (const char* library : {"libdbus-1.so.3", "libGLX_mesa.so.0", "libEGL_mesa.so.0",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

}  // namespace
