// A pad library behind ControllerInput whose pads the tests set by hand.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "zandrel_client/controller/controller_input.hpp"

namespace zandrel_client::controller {

class FakeGamepadBackend final : public GamepadBackend {
  public:
    struct Pad {
        std::int32_t instance_id = 0;
        std::array<std::int16_t, 6> axes{};
        std::array<bool, 5> buttons{};
        void set(PadAxis a, std::int16_t v) { axes[static_cast<std::size_t>(a)] = v; }
        void set(PadButton b, bool held) { buttons[static_cast<std::size_t>(b)] = held; }
    };

    // A failing open gives this text as the library's error.
    std::optional<std::string> open_error;
    bool opened = false;
    // Devices the library could open, by device index; device_added moves one into the connected pads.
    std::vector<Pad> devices;
    std::vector<Pad> pads;  // connected, in the library's order

    // Connects a pad at once, as if its arrival had been processed; returns it for setting.
    Pad& connect(std::int32_t instance_id);

    engine::Result<void, GamepadError> open() override;
    void device_added(std::int32_t device_index) override;
    void device_removed(std::int32_t instance_id) override;
    std::size_t pad_count() const override { return pads.size(); }
    std::int16_t axis(std::size_t pad, PadAxis a) const override {
        return pads[pad].axes[static_cast<std::size_t>(a)];
    }
    bool button(std::size_t pad, PadButton b) const override {
        return pads[pad].buttons[static_cast<std::size_t>(b)];
    }
};

}  // namespace zandrel_client::controller
