// The content built into the program against what start-up and the server derive from it, with the
// embedded design's mass model and health geometry.
#include <gtest/gtest.h>

#include <algorithm>

#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_design/game_design.hpp"

namespace {

using namespace zandrel_content;

// One load of content and one of design feed all the derivations below. Results that later lines
// dereference are guarded with ASSERT, because reading the value of a failed result is not
// allowed; the ASSERT ends the test there and prints the debug form.
TEST(EmbeddedContentContract, EveryDerivedCatalogBuilds) {
    auto content = manifest::RuntimeContent::load_embedded();
    ASSERT_TRUE(content) << content.error().debug();
    auto design = zandrel_design::load_embedded();
    ASSERT_TRUE(design) << design.error().debug();

    auto hammer = derived::HammerCombatGeometry::from_content(*content);
    ASSERT_TRUE(hammer) << hammer.error().debug();
    // Strict less-than: the radius has to grow between argument 0 and argument 1, so a constant
    // radius fails.
    EXPECT_LT(hammer->attack_radius(0.0f), hammer->attack_radius(1.0f));
    // The hammer strike's stun effects name attack regions by their components.
    for (const auto& effect : design->hammer_strike.component_effects) {
        // The match is on the exact name, so renaming a component in the content or in the design,
        // but not in both, fails here with the name left over.
        const bool named =
            std::any_of(hammer->attack_regions.begin(), hammer->attack_regions.end(),
                        [&](const auto& region) { return region.name == effect.component_name; });
        EXPECT_TRUE(named) << effect.component_name;
    }

    auto hurt = derived::CharacterHurtGeometryCatalog::from_content(*content);
    ASSERT_TRUE(hurt) << hurt.error().debug();
    auto collision = derived::CharacterCollisionGeometryCatalog::from_content(*content);
    ASSERT_TRUE(collision) << collision.error().debug();
    // Both lookups return a pointer that is null when an id has no geometry, so a character left
    // out of either catalog is reported by its id.
    for (const auto& id : content->ids()) {
        EXPECT_NE(hurt->character(id), nullptr) << id.text();
        EXPECT_NE(collision->character(id), nullptr) << id.text();
    }
    auto eyes = derived::MageEyeGeometry::from_content(*content);
    EXPECT_TRUE(eyes) << eyes.error().debug();
    auto tree = derived::prop_collision_geometry(*content, "tree");
    ASSERT_TRUE(tree) << tree.error().debug();
    // A tree with no collision shapes would still count as a successful derivation, so emptiness
    // is checked separately.
    EXPECT_FALSE(tree->empty());

    auto health = derived::CharacterHealthCatalog::from_content(*content, design->health_geometry);
    ASSERT_TRUE(health) << health.error().debug();
    // An exact comparison on the anchor value: the health catalog gives the hammerer 140 and
    // scales other characters against that area.
    EXPECT_EQ(health->max_hp(*manifest::CharacterId::from_text("hammerer")), 140.0f);
    auto mass = derived::CharacterMassGeometryCatalog::from_content(*content, design->mass_model);
    ASSERT_TRUE(mass) << mass.error().debug();
    // This compares counts, not ids: one mass entry for each character manifest.
    EXPECT_EQ(mass->character_ids().size(), content->character_manifests.size());
}

}  // namespace
