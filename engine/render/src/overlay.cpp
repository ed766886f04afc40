// Registration of overlay draw callbacks, kept sorted so the renderer walks them in order.
#include "engine/render/overlay.hpp"

#include <algorithm>

namespace engine {

void RenderOverlays::add(int order, std::string name, OverlayDraw draw) {
    Entry entry{order, entries_.size(), std::move(name), std::move(draw)};
    const auto at =
        std::upper_bound(entries_.begin(), entries_.end(), entry, [](const Entry& a, const Entry& b) {
            return a.order < b.order || (a.order == b.order && a.sequence < b.sequence);
        });
    entries_.insert(at, std::move(entry));
}

}  // namespace engine
