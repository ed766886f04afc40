// Feeds arbitrary bytes to the reader of every record that travels. Whatever decodes must encode to no
// more bytes than it was read from, and read back from those bytes as the same record (bit for bit when
// it holds a NaN, which is unequal to itself).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/status.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace {

namespace wd = zandrel_world_data;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "wire_records: %s\n", what);
    std::abort();
}

// Decodes one T at the reader's position and checks what the encoding promises about it.
template <class T>
void check_one(wd::WireReader& reader) {
    const std::size_t start = reader.position();
    auto value = wd::decode<T>(reader);
    if (!value) {
        if (reader.position() < start) fault("a failed read moved the reader backwards");
        return;
    }
    const std::size_t consumed = reader.position() - start;
    const std::vector<std::uint8_t> bytes = wd::encode_to_bytes(*value);
    if (bytes.size() > consumed) fault("re-encoding is longer than the bytes it was read from");

    std::vector<std::uint8_t> followed = bytes;
    followed.push_back(0xA5);
    wd::WireReader again(followed);
    auto copy = wd::decode<T>(again);
    if (!copy) fault("an encoded record does not read back");
    if (again.position() != bytes.size()) fault("reading back did not stop at the record's end");
    // A record holding a NaN is not equal to itself; only one that is must read back equal.
    // NOLINTNEXTLINE(misc-redundant-expression)
    if (*value == *value && !(*copy == *value)) fault("a record read back different");
    if (wd::encode_to_bytes(*copy) != bytes) fault("a record read back with different bytes");
}

// Every record that travels, in the order the server registers them, then the input and the join key.
template <class F>
void for_each_record(std::size_t selector, F&& f) {
    using namespace wd;
    switch (selector % 39) {
        case 0:
            return f.template operator()<identity::ActorId>();
        case 1:
            return f.template operator()<identity::PlayerOwner>();
        case 2:
            return f.template operator()<identity::SelectedCharacter>();
        case 3:
            return f.template operator()<identity::TeamId>();
        case 4:
            return f.template operator()<mass::CharacterMass>();
        case 5:
            return f.template operator()<subworld::Ankh>();
        case 6:
            return f.template operator()<subworld::ArenaInstance>();
        case 7:
            return f.template operator()<subworld::SubworldId>();
        case 8:
            return f.template operator()<subworld::GridMover>();
        case 9:
            return f.template operator()<movement::MovementDirection>();
        case 10:
            return f.template operator()<movement::MovementVelocity>();
        case 11:
            return f.template operator()<movement::StaminaState>();
        case 12:
            return f.template operator()<movement::RunState>();
        case 13:
            return f.template operator()<movement::DashState>();
        case 14:
            return f.template operator()<jump::JumpState>();
        case 15:
            return f.template operator()<jump::CanJump>();
        case 16:
            return f.template operator()<jump::CanFly>();
        case 17:
            return f.template operator()<jump::CanBlink>();
        case 18:
            return f.template operator()<jump::CanTeleport>();
        case 19:
            return f.template operator()<portal::PortalState>();
        case 20:
            return f.template operator()<portal::CanPortal>();
        case 21:
            return f.template operator()<portal::Portal>();
        case 22:
            return f.template operator()<jump::CameraRadius>();
        case 23:
            return f.template operator()<jump::CameraFollow>();
        case 24:
            return f.template operator()<status::StatusEffectState>();
        case 25:
            return f.template operator()<movement::BodyFacing>();
        case 26:
            return f.template operator()<combat::GazeDirection>();
        case 27:
            return f.template operator()<combat::WeaponAimState>();
        case 28:
            return f.template operator()<combat::HammerAttackState>();
        case 29:
            return f.template operator()<combat::MageAttackState>();
        case 30:
            return f.template operator()<combat::CharacterHealth>();
        case 31:
            return f.template operator()<life::CharacterLifeState>();
        case 32:
            return f.template operator()<life::DeathConfirmationState>();
        case 33:
            return f.template operator()<life::RevivalState>();
        case 34:
            return f.template operator()<life::RespawnState>();
        case 35:
            return f.template operator()<movement::WorldPosition>();
        case 36:
            return f.template operator()<input::PlayerInput>();
        case 37:
            return f.template operator()<identity::CharacterId>();
        default:
            return f.template operator()<subworld::TileCoord>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    // Every record type from the start of the input.
    for (std::size_t type = 0; type < 39; ++type) {
        wd::WireReader reader(input);
        for_each_record(type, [&]<class T>() { check_one<T>(reader); });
    }

    // A replication-like stream: a type byte, then that record, until the input is used up or fails.
    wd::WireReader stream(input);
    while (stream.remaining() > 0) {
        const std::size_t type = *stream.read_u8();
        const std::size_t before = stream.position();
        bool ok = true;
        for_each_record(type, [&]<class T>() {
            auto value = wd::decode<T>(stream);
            ok = value.has_value();
        });
        if (!ok) break;
        if (stream.position() < before) fault("a read moved the stream backwards");
    }
    return 0;
}
