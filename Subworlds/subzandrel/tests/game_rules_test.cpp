// The rule bundle at several tick rates: the fixed clock's step and the per-tick rules come from the same
// rate, rates that give no walking step are refused first, and a builder's error keeps both its forms.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using namespace std::chrono_literals;
using zandrel_subzandrel::GameDocuments;
using zandrel_subzandrel::GameRules;
using zandrel_subzandrel::movement::TileStepRules;

const GameDocuments& documents() {
    static const GameDocuments loaded = GameDocuments::load_embedded().value();
    return loaded;
}

GameDocuments at_rate(std::uint32_t ticks_per_second) {
    GameDocuments d = documents();
    d.config.simulation.ticks_per_second = ticks_per_second;
    return d;
}

TEST(GameRules, ClockAndRulesFollowOneRate) {
    struct Case {
        std::uint32_t rate;
        std::chrono::nanoseconds timestep;  // 1 / rate, to the nearest nanosecond
        std::uint16_t step_ticks;           // round(0.24 × rate)
        std::uint16_t jump_ticks_per_tile;  // round(0.1 × rate), at least 1
    };
    for (const Case& c : {Case{3, 333'333'333ns, 1, 1}, Case{30, 33'333'333ns, 7, 3},
                          Case{60, 16'666'667ns, 14, 6}, Case{144, 6'944'444ns, 35, 14}}) {
        auto rules = GameRules::from_documents(at_rate(c.rate));
        ASSERT_TRUE(rules) << rules.error().text;
        engine::App app;
        zandrel_subzandrel::add_game_rules(app, std::move(rules).value());
        const engine::World& w = app.world();
        EXPECT_EQ(w.resource<engine::FixedTime>()->timestep(), c.timestep) << c.rate << " Hz";
        EXPECT_EQ(w.resource<TileStepRules>()->step_ticks, c.step_ticks) << c.rate << " Hz";
        EXPECT_EQ(w.resource<TileStepRules>()->ticks_per_second, c.rate);
        EXPECT_EQ(w.resource<zandrel_subzandrel::jump::JumpRules>()->jump_ticks_per_tile,
                  c.jump_ticks_per_tile)
            << c.rate << " Hz";
        EXPECT_EQ(w.resource<zandrel_simulation::MovementStep>()->seconds_per_tick,
                  1.0f / static_cast<float>(c.rate));
        EXPECT_EQ(
            w.resource<zandrel_simulation::WorldSeparationStep>()->meters_per_tick,
            documents().config.simulation.world_separation_meters_per_second / static_cast<float>(c.rate));

        // Two frames that add up to one timestep run exactly one tick, on the second frame. (Halves, since
        // a frame longer than the virtual clock's clamp would not count whole.)
        app.update_by(c.timestep / 2);
        EXPECT_EQ(app.world().resource<engine::FixedTime>()->tick_count(), 0u) << c.rate << " Hz";
        app.update_by(c.timestep - c.timestep / 2);
        EXPECT_EQ(app.world().resource<engine::FixedTime>()->tick_count(), 1u) << c.rate << " Hz";
    }
}

TEST(GameRules, RatesWithoutAWalkingStepAreRefusedBeforeAnythingElse) {
    for (const std::uint32_t rate : {0u, 2u}) {
        const auto rules = GameRules::from_documents(at_rate(rate));
        ASSERT_FALSE(rules) << rate;
        EXPECT_EQ(rules.error().text, "a Subzandrel step must take at least one tick") << rate;
    }
    struct Case {
        std::uint32_t rate;
        std::uint16_t step_ticks;  // 0: refused
    };
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{273'064, 65'535}, Case{273'065, 0},
                          Case{std::numeric_limits<std::uint32_t>::max(), 0}}) {
        const auto rules = TileStepRules::from_ticks_per_second(c.rate);
        EXPECT_EQ(rules ? rules->step_ticks : 0, c.step_ticks) << c.rate;
    }
}

// The client's two steps of its own: its asset library right after the content's geometry (before the
// walking step), its gamepads right after the walking step; an error of either stops the rest.
TEST(GameRules, TheInterludesRunAfterTheGeometryAndAfterTheWalkingStepAndTheirErrorsStopTheRest) {
    const zandrel_subzandrel::GameRulesError no_library{"library", "TessaryAssetError(\"library\")"};
    const zandrel_subzandrel::GameRulesError refused{"pads", "GamepadError(\"pads\")"};
    std::vector<std::string> calls;
    const auto step = [&](const std::string& name,
                          const std::optional<zandrel_subzandrel::GameRulesError>& outcome) {
        return [&calls, name, outcome]() {
            calls.push_back(name);
            return outcome;
        };
    };
    const GameRules::Interludes both{step("library", std::nullopt), step("pads", refused)};

    const auto slow = GameRules::from_documents(at_rate(2), both);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().diagnostic, "InvalidData(\"a Subzandrel step must take at least one tick\")");
    EXPECT_EQ(calls, std::vector<std::string>{"library"});

    calls.clear();
    const auto without_library =
        GameRules::from_documents(at_rate(2), {step("library", no_library), step("pads", refused)});
    ASSERT_FALSE(without_library);
    EXPECT_EQ(without_library.error(), no_library) << "the library comes before the walking step";
    EXPECT_EQ(calls, std::vector<std::string>{"library"});

    calls.clear();
    GameDocuments broken = documents();
    broken.config.simulation.world_separation_meters_per_second = -1.0f;
    const auto stopped = GameRules::from_documents(broken, both);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), refused);
    EXPECT_EQ(calls, (std::vector<std::string>{"library", "pads"}));
}

// The predicting form builds only what the client's tick reads: a rule that only the authoritative tick
// reads can neither fail it nor reach its application.
TEST(GameRules, ThePredictingFormLeavesOutWhatOnlyTheAuthoritativeTickReads) {
    GameDocuments broken = documents();
    broken.config.simulation.world_separation_meters_per_second = -1.0f;
    ASSERT_FALSE(GameRules::from_documents(broken));
    auto rules = GameRules::from_documents(broken, {}, zandrel_subzandrel::RulesForm::Predicting);
    ASSERT_TRUE(rules) << rules.error().text;
    EXPECT_TRUE(rules->masses.characters.empty());

    engine::App app;
    zandrel_subzandrel::add_game_rules(app, std::move(rules).value());
    const engine::World& w = app.world();
    EXPECT_TRUE(w.has_resource<zandrel_simulation::MageAttackRules>());
    EXPECT_TRUE(w.has_resource<zandrel_content::derived::CharacterCollisionGeometryCatalog>());
    EXPECT_FALSE(w.has_resource<zandrel_simulation::WorldSeparationStep>());
    EXPECT_FALSE(w.has_resource<zandrel_simulation::HammerStrikeRules>());
    EXPECT_FALSE(w.has_resource<zandrel_simulation::CharacterMassCatalog>());
}

TEST(GameRules, AConfigurationTomlErrorIsOneLine) {
    const auto loaded = GameDocuments::load("[simulation]\nticks_per_second = \"sixty\"\n");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().diagnostic.find('\n'), std::string::npos) << loaded.error().diagnostic;
    EXPECT_NE(loaded.error().diagnostic.find("simulation.ticks_per_second"), std::string::npos)
        << loaded.error().diagnostic;
}

TEST(GameRules, AFailingBuilderKeepsItsTextAndDiagnosticForm) {
    GameDocuments d = documents();
    d.config.simulation.world_separation_meters_per_second = -1.0f;
    const auto rules = GameRules::from_documents(d);
    ASSERT_FALSE(rules);
    EXPECT_EQ(rules.error(),
              (zandrel_subzandrel::GameRulesError{
                  "world separation rate must be finite and greater than zero", "InvalidRate"}));
}

}  // namespace
