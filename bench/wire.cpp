// Encode and decode cost of the records that travel: one of each of the 36 replicated components plus
// PlayerInput per iteration, reported in nanoseconds per record.
#include <benchmark/benchmark.h>

#include <cstdint>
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
using namespace wd::combat;
using namespace wd::identity;
using namespace wd::input;
using namespace wd::jump;
using namespace wd::life;
using namespace wd::mass;
using namespace wd::movement;
using namespace wd::portal;
using namespace wd::status;
using namespace wd::subworld;

// Encodes and decodes one fixed sample of each record type back to back and reports the time for a
// single record. Sample::each walks the records in one fixed order, and both directions depend on
// it: the encoder writes them into one buffer, and the decoder uses the same walk to know which
// type comes next. Encoding refills its buffer on every iteration, while decoding reads bytes
// written once before timing. This constant is the divisor for the reported time, so it must equal
// the number of records that each visits.
constexpr int kRecords = 37;

// Busy, realistic values: a character mid-game, so variable-length fields take more than one byte.
struct Sample {
    ActorId actor{123456789};
    PlayerOwner owner{987654321012ull};
    SelectedCharacter selected{"the_mirror"};
    TeamId team{2};
    CharacterMass mass{41.5f, 12.25f, 41.5f, 4.2f, 3.75f};
    Ankh ankh{77};
    ArenaInstance arena{3, 42, 57};
    SubworldId subworld{1};
    GridMover mover{{1150, -640}, TileCoord{1151, -640}, 14, -321};
    MovementDirection direction{0.6f, -0.8f};
    MovementVelocity velocity{2.4f, -3.2f};
    StaminaState stamina{73.5f, 100.0f};
    RunState run{true, true, false};
    DashState dash{true, 0.125f, {6.0f, -8.0f}, true, true};
    // The jump and the portal are sampled in phases that carry values of their own (Charging and
    // ExitPlacing), so those nested values belong to the measured records too.
    JumpState jump{JumpPhase::Charging{312, {1155, -644}, 4, JumpKind::Tiles},
                   AbilityClass::Phy,
                   true,
                   false,
                   false,
                   513};
    // The five records with empty braces count as full records in the average, so they weigh as
    // much in the time per record as the large attack states.
    CanJump can_jump{};
    CanFly can_fly{};
    CanBlink can_blink{};
    CanTeleport can_teleport{};
    PortalState portal{PortalPhase::ExitPlacing{{50, 49}, {51, 49}, {1180, -630}, 3}, false, true, false};
    CanPortal can_portal{};
    Portal placed{{1180, -630}, true, false, 9001, {255, 128, 0}};
    CameraRadius camera{24, 13};
    CameraFollow follow = CameraFollow::Entity;
    StatusEffectState status{0, 240, 0, 17, 0};
    BodyFacing facing = BodyFacing::Left;
    GazeDirection gaze{0.707f, 0.707f};
    WeaponAimState aim{1.25f, WeaponTurnDirection::CounterClockwise};
    HammerAttackState hammer{HammerAttackPhase::Swing, {0.707f, 0.707f}, 12, 200, {1151.5f, -639.5f}};
    MageAttackState mage{MageAttackPhase::Cooldown,
                         30,
                         90,
                         9,
                         true,
                         15.0f,
                         2.0f,
                         15.0f,
                         {{1.0f, 2.0f}, {0.6f, 0.8f}, 0.05f, true},
                         {{1.2f, 2.0f}, {0.6f, 0.8f}, 0.05f, true}};
    CharacterHealth health{87.5f, 100.0f};
    CharacterLifeState life = CharacterLifeState::Alive;
    DeathConfirmationState confirmation{0};
    RevivalState revival{4242, 33};
    RespawnState respawn{3};
    WorldPosition position{1150.5f, -639.5f};
    PlayerInput input{{0.6f, -0.8f}, {1.0f, 0.0f}, {true},  {false}, {true},
                      {false},       {false},      {false}, {false}, {false}};

    template <class F>
    void each(F&& f) const {
        // The comma operator evaluates from left to right, so the order written here is the order
        // in the buffer. The lines hold 9, 8, 8, 9 and 3 calls, 37 in all. A new record needs a
        // member, a call here and a higher kRecords; a missed call leaves it unmeasured, and a
        // missed count skews the time per record.
        f(actor), f(owner), f(selected), f(team), f(mass), f(ankh), f(arena), f(subworld), f(mover);
        f(direction), f(velocity), f(stamina), f(run), f(dash), f(jump), f(can_jump), f(can_fly);
        f(can_blink), f(can_teleport), f(portal), f(can_portal), f(placed), f(camera), f(follow), f(status);
        f(facing), f(gaze), f(aim), f(hammer), f(mage), f(health), f(life), f(confirmation), f(revival);
        f(respawn), f(position), f(input);
    }
};

// Time per record: Google Benchmark prints the inverted rate in seconds with an SI prefix (12.3n = 12.3 ns).
void per_record(benchmark::State& state) {
    // The rate is records × iterations / time, and inverting it gives time / (records ×
    // iterations). An iteration of 455.1 ns over 37 records therefore shows as 12.3n.
    state.counters["time_per_record"] = benchmark::Counter(
        kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EncodeOneOfEach(benchmark::State& state) {
    const Sample sample;
    std::vector<std::uint8_t> buffer;
    // Space is set aside before timing, and clear() keeps the capacity, so an iteration does not
    // pay for the buffer growing as long as the sample fits.
    buffer.reserve(1024);
    for (auto _ : state) {
        buffer.clear();
        wd::WireWriter writer(buffer);
        sample.each([&](const auto& record) { wd::encode(writer, record); });
        // Together these two calls make the written bytes count as used. Otherwise the compiler
        // could drop encoding work whose result nobody reads.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // After the loop the buffer still holds exactly one pass, so its size is the number of bytes
    // per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
    per_record(state);
}
BENCHMARK(BM_EncodeOneOfEach);

void BM_DecodeOneOfEach(benchmark::State& state) {
    const Sample sample;
    std::vector<std::uint8_t> buffer;
    wd::WireWriter writer(buffer);
    sample.each([&](const auto& record) { wd::encode(writer, record); });
    for (auto _ : state) {
        // A new reader starts at the first byte again; the buffer itself is not changed by the
        // loop.
        wd::WireReader reader(buffer);
        bool ok = true;
        // Only the type of each sample member is used here, to choose the decoder. The member's
        // value is ignored, so this checks that decoding succeeds, not that the values come back
        // equal.
        sample.each([&]<class T>(const T&) {
            auto value = wd::decode<T>(reader);
            // The decode call stands on its own line above, so it runs for every record even after
            // a failure; placed behind the && it would be skipped.
            ok = ok && value.has_value();
            benchmark::DoNotOptimize(value);
        });
        // Leftover bytes mean that encoder and decoder disagree about some record's length, even
        // if every single decode succeeded.
        if (!ok || reader.remaining() != 0) state.SkipWithError("the sample did not decode");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
    per_record(state);
}
BENCHMARK(BM_DecodeOneOfEach);

}  // namespace
