// Every record that travels against its exact bytes, the failures of malformed records, and the
// field-wise equality that prediction relies on (NaN never equal, −0.0 equal to 0.0).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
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

namespace zandrel_world_data {
namespace {

using namespace combat;
using namespace identity;
using namespace input;
using namespace jump;
using namespace life;
using namespace mass;
using namespace movement;
using namespace portal;
using namespace status;
using namespace subworld;

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in the order given, so an expected record can be written field by field,
// mixing f32() results with literal bytes. An empty part adds nothing.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The parentheses pick the count-and-value constructor. Braces would ask for a list of two bytes,
// n and 0, instead of n zero bytes.
Bytes zeros(std::size_t n) { return Bytes(n, 0x00); }
// Gives the four bytes of a float with the lowest byte first. 1.0f has the bits 0x3F800000 and
// becomes 00 00 80 3F; -0.0f becomes 00 00 00 80, so the sign of a zero shows in the expected
// bytes.
Bytes f32(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    // Shifting the integer keeps this order the same on every host, and each cast keeps only the
    // low eight bits of the shifted value.
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// One row of the value↔bytes table: the record's bytes, and whether they read back as the same record
// when another record follows them in the buffer.
struct WireRow {
    std::string name;
    // Filled by the encoder when the row is built, while expected is written out by hand in the
    // table. Keeping both lets the test check encoding and decoding separately.
    Bytes encoded;
    Bytes expected;
    // Hides the record type behind one signature, so rows of different types fit in a single
    // vector. It takes the bytes to decode as an argument and compares the result with the value
    // captured by row().
    std::function<testing::AssertionResult(const Bytes&)> reads_back;
};

// Encodes the value at once and leaves the decoding to a closure that runs when the test calls it.
// T is deduced from the value, so a row names its record type only once.
template <class T>
WireRow row(std::string name, T value, Bytes expected) {
    WireRow r{std::move(name), encode_to_bytes(value), std::move(expected), {}};
    // The value is captured by copy because the closure is called long after this function's
    // parameter is gone.
    r.reads_back = [value](const Bytes& bytes) -> testing::AssertionResult {
        Bytes input = bytes;
        input.push_back(0xEE);  // the next record of a replication buffer stays untouched
        WireReader reader(input);
        auto decoded = decode<T>(reader);
        if (!decoded) return testing::AssertionFailure() << "failed: " << to_string(decoded.error());
        // This uses the record's own equality, which treats -0.0 and 0.0 as the same, so a zero
        // sign lost while decoding would pass here. A value holding a NaN could not be used in a
        // row, since it would not equal its own copy.
        if (!(*decoded == value)) return testing::AssertionFailure() << "decoded a different value";
        // bytes.size() leaves out the added 0xEE, so a decoder that takes one byte too many is
        // reported, as is one that stops early. For a record without fields the position must
        // still be 0.
        if (reader.position() != bytes.size()) {
            return testing::AssertionFailure() << "consumed " << reader.position() << " of " << bytes.size();
        }
        return testing::AssertionSuccess();
    };
    return r;
}

// Sets one component of each vector and two pressed flags; everything else keeps its default. The
// value must stay in step with kSampleInput, which spells out its bytes.
PlayerInput sample_input() {
    PlayerInput in;
    in.movement = {1.0f, 0.0f};
    in.gaze = {0.0f, -1.0f};
    in.jump.pressed = true;
    in.death_confirm.pressed = true;
    return in;
}

// The first 16 bytes are four floats: 1.0 and 0.0 for movement, then 0.0 and -1.0 for gaze. Eight
// more bytes follow, and the two pressed flags are the ones at 20 and 23. The malformed-record
// test derives two broken inputs from this array, so moving a field here also moves the offsets
// expected there.
const Bytes kSampleInput{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01};

// Builds the whole value and bytes table. States with many fields are filled in by name first, and
// the rest are written inline in their rows.
std::vector<WireRow> all_rows() {
    MageAttackState mage_busy;
    mage_busy.phase = MageAttackPhase::Cooldown;
    mage_busy.phase_ticks = 3;
    // 200 no longer fits in seven bits and takes two bytes, C8 01 (72 with the more-bit, then 1
    // times 128). This record is therefore 60 bytes long, while the idle one is 59.
    mage_busy.charge_ticks = 200;
    mage_busy.gaze_lock_ticks = 1;
    mage_busy.release_required = true;
    mage_busy.range_meters = 1.0f;
    mage_busy.projectile_length_meters = -0.5f;
    mage_busy.damage_per_beam = 1.0f;
    // A beam takes 21 bytes, five floats and then its active byte. The right beam below keeps its
    // defaults and is expected as zeros(21).
    mage_busy.left_beam = {{1.0f, -0.5f}, {0.0f, 1.0f}, -0.5f, true};
    mage_busy.right_beam.active = false;

    JumpState charging;
    // The fields of the active phase come straight after the phase byte and before the fields
    // shared by all phases. Here 01 is the phase, AC 02 is 300, 01 8C 01 is the tile (-1, 70), 05
    // is the 5 and 01 the kind; only then come the class, the flags and the flights.
    charging.phase = JumpPhase::Charging{300, {-1, 70}, 5, JumpKind::Rooms};
    charging.class_ = AbilityClass::Magic;
    charging.jump_held = true;
    // 65535 needs three bytes, FF FF 03, because 16 bits split into groups of 7, 7 and 2.
    charging.flights = 65535;

    JumpState flying;
    // 14 fits in one byte, 0E, while 128 is the smallest value that needs two, 80 01. The tile
    // (-2, 3) becomes 03 06.
    flying.phase = JumpPhase::Flying{{0, 0}, {-2, 3}, 14, 128};
    flying.confirm_held = true;

    PortalState exit_placing;
    exit_placing.phase = PortalPhase::ExitPlacing{{1, 2}, {3, 4}, {-1, -2}, 9};
    // The last of the three flags after the phase fields, so it shows up as the final 01 of the
    // row.
    exit_placing.locked = true;

    // Integers are written seven bits at a time, lowest group first, with the top bit set on every
    // byte but the last: 300 is 2 * 128 + 44, giving AC 02. Signed values are first mapped to 0,
    // -1, 1, -2 as 0, 1, 2, 3. So 70 becomes 140, written 8C 01, and -500 becomes 999, written E7
    // 07. Enums and phases are a single byte in these rows, and an optional starts with 00 or 01.
    return {
        // identity
        row("ActorId 0", ActorId{0}, {0x00}),
        row("ActorId max", ActorId{UINT64_MAX}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
        row("PlayerOwner 300", PlayerOwner{300}, {0xAC, 0x02}),
        row("TeamId 255", TeamId{255}, {0xFF}),
        row("SelectedCharacter empty", SelectedCharacter{""}, {0x00}),
        row("SelectedCharacter zafire", SelectedCharacter{"zafire"}, {0x06, 'z', 'a', 'f', 'i', 'r', 'e'}),
        row("CharacterId the_mirror", *CharacterId::from_text("the_mirror"),
            {0x0A, 't', 'h', 'e', '_', 'm', 'i', 'r', 'r', 'o', 'r'}),
        // input
        row("PlayerInput default", PlayerInput{}, zeros(24)),
        row("PlayerInput move, gaze, jump, confirm", sample_input(), kSampleInput),
        // movement
        row("Position", Position{1.0f, -0.5f}, concat({f32(1.0f), f32(-0.5f)})),
        row("WorldPosition", WorldPosition{-0.5f, 1.0f}, concat({f32(-0.5f), f32(1.0f)})),
        row("MovementDirection", MovementDirection{0.0f, -0.0f}, concat({f32(0.0f), f32(-0.0f)})),
        row("MovementVelocity", MovementVelocity{3.5f, -2.0f}, concat({f32(3.5f), f32(-2.0f)})),
        row("StaminaState", StaminaState{50.0f, 100.0f}, concat({f32(50.0f), f32(100.0f)})),
        row("RunState active only", RunState{false, true, false}, {0x00, 0x01, 0x00}),
        row("DashState", DashState{true, 0.5f, {1.0f, -1.0f}, true, false},
            concat({{0x01}, f32(0.5f), f32(1.0f), f32(-1.0f), {0x01, 0x00}})),
        row("BodyFacing Right", BodyFacing::Right, {0x02}),
        // status
        row("StatusEffectState zero", StatusEffectState{}, zeros(5)),
        row("StatusEffectState stunned 16384", StatusEffectState{0, 16384, 0, 0, UINT32_MAX},
            {0x00, 0x80, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
        // life
        row("CharacterLifeState Reviving", CharacterLifeState::Reviving, {0x03}),
        row("DeathConfirmationState 300", DeathConfirmationState{300}, {0xAC, 0x02}),
        row("RevivalState nobody", RevivalState{std::nullopt, 0}, {0x00, 0x00}),
        row("RevivalState by 300", RevivalState{300, 1}, {0x01, 0xAC, 0x02, 0x01}),
        row("RespawnState max", RespawnState{UINT32_MAX}, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
        // combat
        row("CharacterHealth", CharacterHealth{-0.5f, 1.0f}, concat({f32(-0.5f), f32(1.0f)})),
        row("GazeDirection", GazeDirection{0.0f, 1.0f}, concat({f32(0.0f), f32(1.0f)})),
        row("WeaponAimState", WeaponAimState{1.0f, WeaponTurnDirection::CounterClockwise},
            concat({f32(1.0f), {0x01}})),
        row("HammerAttackState charged 200",
            HammerAttackState{HammerAttackPhase::Embedded, {1.0f, 0.0f}, 7, 200, {-0.5f, 2.0f}},
            concat({{0x03}, f32(1.0f), f32(0.0f), {0x07, 0xC8, 0x01}, f32(-0.5f), f32(2.0f)})),
        row("MageAttackState idle", MageAttackState{}, zeros(59)),
        row("MageAttackState cooldown", mage_busy,
            concat({{0x02, 0x03, 0xC8, 0x01, 0x01, 0x01},
                    f32(1.0f),
                    f32(-0.5f),
                    f32(1.0f),
                    f32(1.0f),
                    f32(-0.5f),
                    f32(0.0f),
                    f32(1.0f),
                    f32(-0.5f),
                    {0x01},
                    zeros(21)})),
        // subworld
        row("TileCoord (-1, 70)", TileCoord{-1, 70}, {0x01, 0x8C, 0x01}),
        row("TileCoord extremes", TileCoord{INT32_MIN, INT32_MAX},
            {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F}),
        row("SubworldId 4", SubworldId{4}, {0x04}),
        row("GridMover standing", GridMover{{-1, 70}, std::nullopt, 0, 0},
            {0x01, 0x8C, 0x01, 0x00, 0x00, 0x00}),
        row("GridMover stepping", GridMover{{-1, 70}, TileCoord{0, 70}, 14, -500},
            {0x01, 0x8C, 0x01, 0x01, 0x00, 0x8C, 0x01, 0x0E, 0xE7, 0x07}),
        row("GridMover carry 500", GridMover{{0, 0}, std::nullopt, 65535, 500},
            {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0xE8, 0x07}),
        row("ArenaInstance", ArenaInstance{300, 99, 0}, {0xAC, 0x02, 0x63, 0x00}),
        row("Ankh", Ankh{300}, {0xAC, 0x02}),
        // portal
        row("PortalState idle", PortalState{}, {0x00, 0x00, 0x00, 0x00}),
        row("PortalState placing", PortalState{PortalPhase::Placing{{3, 4}, 2}, true, false, false},
            {0x01, 0x06, 0x08, 0x02, 0x01, 0x00, 0x00}),
        row("PortalState sucking", PortalState{PortalPhase::Sucking{{3, 4}, 300, 301}, false, true, false},
            {0x02, 0x06, 0x08, 0xAC, 0x02, 0xAD, 0x02, 0x00, 0x01, 0x00}),
        row("PortalState ghost", PortalState{PortalPhase::Ghost{{1, 2}, {1, 3}, 0}, false, false, true},
            {0x03, 0x02, 0x04, 0x02, 0x06, 0x00, 0x00, 0x00, 0x01}),
        row("PortalState exit placing", exit_placing,
            {0x04, 0x02, 0x04, 0x06, 0x08, 0x01, 0x03, 0x09, 0x00, 0x00, 0x01}),
        row("Portal", Portal{{3, 4}, true, false, 7, {255, 128, 0}},
            {0x06, 0x08, 0x01, 0x00, 0x07, 0xFF, 0x80, 0x00}),
        row("CanPortal", CanPortal{}, {}),
        // jump
        row("JumpState idle", JumpState{}, zeros(6)),
        row("JumpState charging", charging,
            {0x01, 0xAC, 0x02, 0x01, 0x8C, 0x01, 0x05, 0x01, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x03}),
        row("JumpState flying", flying,
            {0x02, 0x00, 0x00, 0x03, 0x06, 0x0E, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}),
        row("CanJump", CanJump{}, {}),
        row("CanFly", CanFly{}, {}),
        row("CanBlink", CanBlink{}, {}),
        row("CanTeleport", CanTeleport{}, {}),
        row("CameraRadius", CameraRadius{65535, 6}, {0xFF, 0xFF, 0x03, 0x06}),
        row("CameraFollow Entity", CameraFollow::Entity, {0x01}),
        // mass
        row("CharacterMass", CharacterMass{1.0f, -0.5f, 0.0f, 3.5f, -0.0f},
            concat({f32(1.0f), f32(-0.5f), f32(0.0f), f32(3.5f), f32(-0.0f)})),
    };
}

TEST(RecordWire, EveryRecordHasItsExactBytesAndReadsBack) {
    for (const WireRow& r : all_rows()) {
        EXPECT_EQ(r.encoded, r.expected) << r.name;
        // Decodes the handwritten bytes and not r.encoded, so an encoder and a decoder that are
        // wrong in the same way cannot agree with each other and pass.
        EXPECT_TRUE(r.reads_back(r.expected)) << r.name;
    }
}

// A record without fields must decode without asking for a byte, even when none is left. The
// second decode uses the same reader, which works because the first leaves the position at 0.
TEST(RecordWire, RecordsWithoutFieldsReadAtTheEndOfTheInput) {
    const Bytes nothing;
    WireReader reader(nothing);
    EXPECT_TRUE(decode<CanJump>(reader).has_value());
    EXPECT_TRUE(decode<CanPortal>(reader).has_value());
    EXPECT_EQ(reader.position(), 0u);
}

// A record read from bytes that must fail, with the kind and the offset of the failing value.
struct BadRow {
    std::string name;
    // The decoded value does not matter here, only whether reading failed and how, so every record
    // type is reduced to a WireResult<int>.
    std::function<WireResult<int>(WireReader&)> read;
    Bytes bytes;
    // The offset is where the failing value starts, not the byte that proved it wrong. A cut value
    // is reported the same way: seven bytes of WorldPosition fail at 4, where the second float
    // begins.
    WireError error;
};

// Wraps decode<T> so that success becomes 0 and an error passes through unchanged. Nothing in the
// call lets T be deduced, so each row must name it.
template <class T>
std::function<WireResult<int>(WireReader&)> reader_of() {
    return [](WireReader& r) -> WireResult<int> {
        auto v = decode<T>(r);
        if (!v) return engine::Err(v.error());
        return 0;
    };
}

TEST(RecordWire, MalformedRecordsFailWithTheirKind) {
    using K = WireErrorKind;
    Bytes input_bad_bool = kSampleInput;
    // Byte 16 is the first one after the four floats of the sample.
    input_bad_bool[16] = 0x02;
    // Drops only the last byte, so the first 23 bytes still read well and the error offset equals
    // the length of the input.
    const Bytes input_cut(kSampleInput.begin(), kSampleInput.begin() + 23);
    Bytes mage_bad_beam = zeros(59);
    mage_bad_beam[37] = 0x02;  // left beam's active byte: 1 + 3 + 1 + 12 + 20
    Bytes mage_bad_right_beam = zeros(59);
    // The right beam starts at 38, after the left beam's active byte, and its own active byte
    // comes 20 bytes later. That is the last byte of the idle-sized record, so everything before
    // it must be accepted first.
    mage_bad_right_beam[58] = 0x02;

    // Each row breaks one value and keeps what comes before it valid, so the offset can point to
    // that value alone. For example, GridMover's carry starts at 4 and is reported there, although
    // its faulty byte 04 is at 6. JumpState's flying phase reads three coordinates after the phase
    // byte and runs out at the fourth, at offset 4.
    const BadRow rows[] = {
        {"PlayerInput bool 2 at 16", reader_of<PlayerInput>(), input_bad_bool, {K::BadBool, 16}},
        {"PlayerInput of 23 bytes", reader_of<PlayerInput>(), input_cut, {K::UnexpectedEnd, 23}},
        {"RunState 02 first", reader_of<RunState>(), {0x02, 0x00, 0x00}, {K::BadBool, 0}},
        {"RunState 02 last", reader_of<RunState>(), {0x00, 0x00, 0x02}, {K::BadBool, 2}},
        {"RevivalState tag 02", reader_of<RevivalState>(), {0x02, 0x00}, {K::BadOptionalTag, 0}},
        {"RevivalState reviver cut", reader_of<RevivalState>(), {0x01, 0xAC}, {K::UnexpectedEnd, 1}},
        {"GridMover target tag 02", reader_of<GridMover>(), {0x00, 0x00, 0x02}, {K::BadOptionalTag, 2}},
        {"GridMover carry FF FF 04",
         reader_of<GridMover>(),
         {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x04},
         {K::MalformedInteger, 4}},
        {"CameraRadius x 80 80 80",
         reader_of<CameraRadius>(),
         {0x80, 0x80, 0x80, 0x00},
         {K::MalformedInteger, 0}},
        {"ArenaInstance slot FF FF 04",
         reader_of<ArenaInstance>(),
         {0xFF, 0xFF, 0x04, 0x00, 0x00},
         {K::MalformedInteger, 0}},
        {"StatusEffectState six-byte u32",
         reader_of<StatusEffectState>(),
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         {K::MalformedInteger, 0}},
        {"ActorId cut", reader_of<ActorId>(), {0xFF}, {K::UnexpectedEnd, 0}},
        {"WorldPosition of 7 bytes", reader_of<WorldPosition>(), zeros(7), {K::UnexpectedEnd, 4}},
        {"CharacterMass of 19 bytes", reader_of<CharacterMass>(), zeros(19), {K::UnexpectedEnd, 16}},
        {"SelectedCharacter bad UTF-8", reader_of<SelectedCharacter>(), {0x02, 0xC3, 0x28}, {K::BadText, 0}},
        {"CharacterId bad UTF-8", reader_of<CharacterId>(), {0x01, 0xFF}, {K::BadText, 0}},
        {"SelectedCharacter of 2^60 bytes",
         reader_of<SelectedCharacter>(),
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x10},
         {K::UnexpectedEnd, 0}},
        {"BodyFacing 03", reader_of<BodyFacing>(), {0x03}, {K::InvalidValue, 0}},
        {"CharacterLifeState 04", reader_of<CharacterLifeState>(), {0x04}, {K::InvalidValue, 0}},
        {"CameraFollow 02", reader_of<CameraFollow>(), {0x02}, {K::InvalidValue, 0}},
        {"WeaponAimState turn 02",
         reader_of<WeaponAimState>(),
         concat({zeros(4), {0x02}}),
         {K::InvalidValue, 4}},
        {"HammerAttackState phase 05",
         reader_of<HammerAttackState>(),
         concat({{0x05}, zeros(20)}),
         {K::InvalidValue, 0}},
        {"MageAttackState phase 04",
         reader_of<MageAttackState>(),
         concat({{0x04}, zeros(58)}),
         {K::InvalidValue, 0}},
        {"MageAttackState left beam active 02",
         reader_of<MageAttackState>(),
         mage_bad_beam,
         {K::BadBool, 37}},
        {"MageAttackState right beam active 02",
         reader_of<MageAttackState>(),
         mage_bad_right_beam,
         {K::BadBool, 58}},
        {"JumpState phase 03",
         reader_of<JumpState>(),
         {0x03, 0x00, 0x00, 0x00, 0x00, 0x00},
         {K::InvalidValue, 0}},
        {"JumpState charging kind 02",
         reader_of<JumpState>(),
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
         {K::InvalidValue, 5}},
        {"JumpState class 02",
         reader_of<JumpState>(),
         {0x00, 0x02, 0x00, 0x00, 0x00, 0x00},
         {K::InvalidValue, 1}},
        {"JumpState flying cut", reader_of<JumpState>(), {0x02, 0x00, 0x00, 0x00}, {K::UnexpectedEnd, 4}},
        {"PortalState phase 05", reader_of<PortalState>(), {0x05, 0x00, 0x00, 0x00}, {K::InvalidValue, 0}},
        {"PortalState locked 02", reader_of<PortalState>(), {0x00, 0x00, 0x00, 0x02}, {K::BadBool, 3}},
        {"Portal colour cut",
         reader_of<Portal>(),
         {0x06, 0x08, 0x01, 0x00, 0x07, 0xFF, 0x80},
         {K::UnexpectedEnd, 7}},
    };
    for (const BadRow& r : rows) {
        WireReader reader(r.bytes);
        auto result = r.read(reader);
        // An assertion that ends the test, because the next line asks for the error and a
        // successful result has none.
        ASSERT_FALSE(result.has_value()) << r.name;
        EXPECT_EQ(result.error(), r.error) << r.name << ": got " << to_string(result.error());
    }
}

// Each record gets a NaN in a single float and keeps ordinary values elsewhere, so one field must
// be enough to make the whole record unequal.
TEST(RecordEquality, NanIsNeverEqualAndSignedZerosAre) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DashState dash;
    dash.elapsed_seconds = nan;
    MageAttackState mage;
    // This float sits in a nested beam, so the comparison has to descend into it.
    mage.right_beam.width = nan;
    const CharacterMass mass{1.0f, 2.0f, nan, 4.0f, 5.0f};
    PlayerInput input;
    input.gaze.y = nan;
    // Comparing an object with itself rules out a shortcut by address or by raw bytes, both of
    // which would call it equal.
    EXPECT_FALSE(dash == dash);
    EXPECT_FALSE(mage == mage);
    EXPECT_FALSE(mass == mass);
    EXPECT_FALSE(input == input);
    // The outer parentheses are needed because the preprocessor does not treat braces as grouping,
    // and the commas inside them would split the macro's argument.
    EXPECT_FALSE(
        (HammerAttackState{.impact_point = {nan, 0.0f}} == HammerAttackState{.impact_point = {nan, 0.0f}}));
    // A NaN still travels bit for bit, so the networking layer sees the same bytes.
    const Bytes mass_bytes = encode_to_bytes(mass);
    WireReader reader(mass_bytes);
    auto decoded = decode<CharacterMass>(reader);
    ASSERT_TRUE(decoded.has_value());
    // The decoded record cannot be compared with mass by ==, since the NaN makes them unequal, so
    // it is encoded again and the bytes are compared.
    EXPECT_EQ(encode_to_bytes(*decoded), mass_bytes);

    EXPECT_EQ((WorldPosition{-0.0f, 0.0f}), (WorldPosition{0.0f, -0.0f}));
    EXPECT_EQ((CharacterMass{-0.0f, 0, 0, 0, 0}), CharacterMass{});
    // The pair is equal as records but differs in one sign bit on the wire, so comparing encoded
    // bytes cannot stand in for comparing records.
    EXPECT_NE(encode_to_bytes(WorldPosition{-0.0f, 0.0f}), encode_to_bytes(WorldPosition{}));
}

TEST(RecordEquality, OptionalsAndVariantsCompareByPresenceAndAlternative) {
    // An absent reviver differs from a present one whose id is 0. The GridMover line below checks
    // the same for a target at (0, 0).
    EXPECT_NE((RevivalState{std::nullopt, 0}), (RevivalState{0, 0}));
    EXPECT_NE((RevivalState{1, 0}), (RevivalState{2, 0}));
    EXPECT_EQ((RevivalState{2, 5}), (RevivalState{2, 5}));
    EXPECT_NE((GridMover{{0, 0}, std::nullopt, 0, 0}), (GridMover{{0, 0}, TileCoord{0, 0}, 0, 0}));
    // An all-zero Charging is still not Idle, and the two variants encode differently.
    JumpState idle;
    JumpState charging;
    // Only the phase changes. Its index is written first, so the encodings already part at byte 0,
    // with 00 for idle and 01 for charging.
    charging.phase = JumpPhase::Charging{};
    EXPECT_NE(idle, charging);
    EXPECT_NE(encode_to_bytes(idle), encode_to_bytes(charging));
    // Both phases hold only default values, so the choice of alternative is all that separates
    // them.
    EXPECT_NE((PortalState{PortalPhase::Ghost{}}), (PortalState{PortalPhase::ExitPlacing{}}));
    EXPECT_EQ(CanJump{}, CanJump{});
}

}  // namespace
}  // namespace zandrel_world_data
