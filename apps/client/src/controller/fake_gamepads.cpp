// The tests' pad library: pads set by hand, arrivals and removals taken like SDL's.
#include <algorithm>

#include "zandrel_client/controller/fake_gamepads.hpp"

namespace zandrel_client::controller {

// Keeps pads in a plain vector that tests fill through connect, or through device_added, which
// copies an entry of devices into it; device_removed erases by instance id. The reference from
// connect lasts only until pads is next changed.
FakeGamepadBackend::Pad& FakeGamepadBackend::connect(std::int32_t instance_id) {
    Pad pad;
    pad.instance_id = instance_id;
    pads.push_back(pad);
    return pads.back();
}

engine::Result<void, GamepadError> FakeGamepadBackend::open() {
    if (open_error) return engine::Err(GamepadError{*open_error});
    opened = true;
    return {};
}

void FakeGamepadBackend::device_added(std::int32_t device_index) {
    if (device_index < 0 || static_cast<std::size_t>(device_index) >= devices.size()) return;
    const Pad& device = devices[static_cast<std::size_t>(device_index)];
    // Compares instance ids, so a repeated arrival of an open device adds no second pad.
    const bool open = std::any_of(pads.begin(), pads.end(),
                                  [&](const Pad& p) { return p.instance_id == device.instance_id; });
    if (!open) pads.push_back(device);
}

void FakeGamepadBackend::device_removed(std::int32_t instance_id) {
    std::erase_if(pads, [&](const Pad& p) { return p.instance_id == instance_id; });
}

}  // namespace zandrel_client::controller
