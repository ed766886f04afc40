// Interpolated entities: the samples their confirmed history yields, where the per-frame step places
// them against the interpolation timeline, and that the history stays bounded.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/interpolation.hpp"
#include "one_axis.hpp"

using namespace engine::net;
using engine::Entity;

namespace {

using one_axis::decode_pos;
using one_axis::encode_pos;
using one_axis::Pos;

Pos lerp(const Pos& a, const Pos& b, float t) { return {a.x + (b.x - a.x) * t}; }

ConfirmedEntry value(std::uint32_t tick, float x) {
    return {tick, ConfirmedEntry::Kind::Value, engine::ErasedValue::of(Pos{x})};
}
ConfirmedEntry mark(std::uint32_t tick, ConfirmedEntry::Kind kind) { return {tick, kind, {}}; }

// Flattens the samples to tick and position so that whole histories compare with one expectation.
std::vector<std::pair<std::uint32_t, float>> samples_of(const ConfirmedHistory::Component& c) {
    std::vector<std::pair<std::uint32_t, float>> out;
    for (const ConfirmedSample& s : confirmed_samples(c))
        out.emplace_back(s.tick, static_cast<const Pos*>(s.value)->x);
    return out;
}

TEST(ConfirmedHistory, UnchangedMarksStandForTheLastValueUnlessRemovedAndArrivalOrderDoesNotMatter) {
    using K = ConfirmedEntry::Kind;
    ConfirmedHistory h;
    h.add(0, value(103, 3.0f));
    h.add(0, mark(105, K::Unchanged));
    h.add(0, value(100, 0.0f));  // late, goes first
    h.add(0, mark(106, K::Removal));
    // This mark follows a removal, so it has no value to stand for and yields no sample.
    h.add(0, mark(107, K::Unchanged));
    using S = std::vector<std::pair<std::uint32_t, float>>;
    // The mark at 105 repeats the 3.0 of tick 103; neither 106 nor 107 appears.
    EXPECT_EQ(samples_of(*h.of(0)), (S{{100, 0.0f}, {103, 3.0f}, {105, 3.0f}}));
    const NewestSamples newest = newest_samples(*h.of(0));
    ASSERT_TRUE(newest.older && newest.newer);
    EXPECT_EQ(newest.older->tick, 103u);
    EXPECT_EQ(newest.newer->tick, 105u);

    h.add(0, value(105, 9.0f));  // the same tick again replaces
    EXPECT_EQ(samples_of(*h.of(0)).back(), (std::pair<std::uint32_t, float>{105, 9.0f}));
    // 200 further distinct ticks overfill the history, which must stop at its limit instead of
    // growing.
    for (std::uint32_t t = 200; t < 400; ++t) h.add(0, value(t, 1.0f));
    EXPECT_EQ(h.of(0)->entries.size(), ConfirmedHistory::max_entries);
}

// An app with the interpolation plugin and one interpolated entity. Tests feed it through confirm,
// as the receiver would, and then set the timeline by hand before each frame.
struct Remote {
    engine::App app;
    Entity entity;
    std::uint16_t fn = 0;
    Remote() {
        auto& w = app.world();
        init_net_protocol(w);
        app.add_plugins(InterpolationPlugin{});
        // The returned number indexes the protocol's replication table and also names the
        // component inside ConfirmedHistory.
        fn = add_replicated<Pos>(w, "test::Pos", ReplicationMode::OnChange, &encode_pos, &decode_pos);
        set_interpolation<Pos>(w, fn, &lerp);
        entity = w.spawn_with(Interpolated{});
    }
    // Writes the value through the replication table and then sets the entity's ConfirmedTick to
    // the same tick. A ConfirmedTick set without a value means the component did not change.
    void confirm(std::uint32_t tick, float x) {
        app.world().resource<NetProtocol>()->replication[fn].write(app.world(), entity,
                                                                   engine::ErasedValue::of(Pos{x}), tick);
        app.world().insert(entity, ConfirmedTick{tick});
    }
    // The timeline is replaced before the update so that the interpolation step of this very frame
    // reads it.
    void frame_at(std::uint32_t tick, float fraction, bool synced = true) {
        *app.world().resource<InterpolationTimeline>() = {tick, fraction, synced};
        app.update_by(engine::Duration{16'666'667});
    }
    float at(std::uint32_t tick, float fraction, bool synced = true) {
        frame_at(tick, fraction, synced);
        return app.world().get<Pos>(entity)->x;
    }
};

TEST(Interpolation, PlacesBetweenEnclosingSamplesAndHoldsBeyondThem) {
    Remote r;
    r.confirm(10, 0.0f);
    // No frame has run yet, so the write itself must have put the component on the entity.
    EXPECT_EQ(r.app.world().get<Pos>(r.entity)->x, 0.0f) << "the first value shows at once";
    r.confirm(14, 4.0f);
    r.confirm(18, 12.0f);
    struct Case {
        std::uint32_t tick;
        float fraction;
        float x;
    };
    // At 12.5 the position lies 2.5/4 of the way from 0 to 4, which is 2.5; at 16 it is halfway
    // from 4 to 12, which is 8. Tick 8 precedes the first sample and 30.25 follows the last, so
    // those hold the end values.
    for (const Case c : {Case{8, 0.0f, 0.0f}, Case{12, 0.5f, 2.5f}, Case{14, 0.0f, 4.0f},
                         Case{16, 0.0f, 8.0f}, Case{30, 0.25f, 12.0f}})
        EXPECT_EQ(r.at(c.tick, c.fraction), c.x) << c.tick << " + " << c.fraction;
    // Unsynced, the newest confirmed value is shown.
    EXPECT_EQ(r.at(11, 0.0f, false), 12.0f);
}

TEST(Interpolation, AConfirmationWithoutTheComponentHoldsItAndARemovalStopsIt) {
    Remote r;
    r.confirm(10, 0.0f);
    r.confirm(12, 2.0f);
    r.app.world().insert(r.entity, ConfirmedTick{16});  // the entity was confirmed without a new position
    EXPECT_EQ(r.at(14, 0.0f), 2.0f) << "between 12 and the unchanged mark at 16 it stands still";
    const auto* h = r.app.world().get<ConfirmedHistory>(r.entity)->of(r.fn);
    EXPECT_EQ(h->entries.back().kind, ConfirmedEntry::Kind::Unchanged);

    // An empty value passed to the write function stands for the removal of the component.
    r.app.world().resource<NetProtocol>()->replication[r.fn].write(r.app.world(), r.entity, {}, 18);
    r.app.world().insert(r.entity, ConfirmedTick{18});
    // Tick 17 still lies before the removal at 18, with older samples at hand, yet the step must
    // not insert the component again.
    r.frame_at(17, 0.0f);
    EXPECT_FALSE(r.app.world().has<Pos>(r.entity)) << "a removed component is not brought back";
    // The ConfirmedTick for 18 must not overwrite the removal of the same tick with an unchanged
    // mark.
    EXPECT_EQ(r.app.world().get<ConfirmedHistory>(r.entity)->of(r.fn)->entries.back().kind,
              ConfirmedEntry::Kind::Removal);
}

TEST(Interpolation, AStandingEntityKeepsItsPlaceAndAShortHistory) {
    Remote r;
    r.confirm(10, 7.0f);
    for (std::uint32_t t = 12; t < 400; t += 2) {
        r.app.world().insert(r.entity, ConfirmedTick{t});  // confirmed, position unchanged
        // The timeline trails the newest confirmation by 3.5 ticks, so older entries can be
        // dropped as it moves on.
        ASSERT_EQ(r.at(t - 4, 0.5f), 7.0f) << t;
    }
    // Trimming must keep the value from tick 10 available in some form, because the later marks
    // carry none of their own.
    EXPECT_LE(r.app.world().get<ConfirmedHistory>(r.entity)->of(r.fn)->entries.size(), 4u);
}

}  // namespace
