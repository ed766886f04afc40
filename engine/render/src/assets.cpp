// The end-of-frame flush of every asset store, repeated while freeing one store's assets frees another's.
#include "engine/render/assets.hpp"

namespace engine {

void flush_all_assets(World& world) {
    const auto* flushers = world.resource<AssetFlushers>();
    if (flushers == nullptr) return;
    // Handle chains are short (material → texture); the bound only stops a pathological one.
    for (int pass = 0; pass < 16; ++pass) {
        bool any = false;
        for (const auto flush : flushers->stores) any = flush(world, pass == 0) || any;
        if (!any) break;
    }
}

}  // namespace engine
