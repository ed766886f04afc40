// The join-rejection banner and the re-pick key: the banner's spelling, the way back to the selection
// screen with every connection given up, one banner at most, and a late rejection that ends no later game.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "presentation_screens.hpp"
#include "zandrel_network/connection.hpp"

namespace {

using namespace presentation_screens;
using engine::KeyCode;

// Besides the German letters the table holds é, which shares the UTF-8 lead byte 0xC3 with them
// and must pass unchanged, and input that is not valid UTF-8.
TEST(PresentationBannerText, UmlautsAndSharpSBecomeTwoLettersAndNothingElseChanges) {
    struct Case {
        std::string_view in, out;
    };
    // A lone 0xC3 at the end has no second byte and is kept. In the last case the first 0xC3 is
    // kept as well, and the following pair 0xC3 0xA4 (ä) still becomes "ae", so an unmatched lead
    // byte may use up only itself. That expected text is split into two literals because a and e
    // are hex digits and would otherwise join the escape.
    for (const Case& c : {
             Case{"Größe ausführen", "Groesse ausfuehren"},
             Case{"ÄÖÜ äöü ß", "AeOeUe aeoeue ss"},
             Case{"Café über", "Café ueber"},
             Case{"", ""},
             Case{"Ende \xC3", "Ende \xC3"},
             Case{"\xC3\xC3\xA4",
                  "\xC3"
                  "ae"},
         })
        EXPECT_EQ(transliterate_umlauts(c.in), c.out) << c.in;
}

// An app in the game screen with two connections, as after a confirm.
struct PresentationBanner : ::testing::Test {
    // Declared before `screens`, so the capture is in place while the app is built and, as members
    // are destroyed in reverse order, until the app is gone.
    LogCapture logs;
    ScreensApp screens{library_of({"alpha", "beta"})};
    std::vector<engine::Entity> clients;

    // Reaches the game through the real keys: a number picks, Enter confirms, and one more frame
    // lets the screen change take effect. The confirm opens the first connection and the second is
    // added by hand, so the tests can tell giving up every connection from giving up one.
    void SetUp() override {
        screens.frame();
        screens.press({KeyCode::Digit2});
        screens.press({KeyCode::Enter});
        screens.frame();
        ASSERT_EQ(screens.screen(), ClientScreen::InGame);
        // With a selection in the session, its absence in expect_left_for_selection proves that
        // the way back cleared it.
        screens.session().selected_character = id("alpha");
        auto commands = screens.world().commands();
        ASSERT_TRUE(zandrel_network::connect_client(commands, 8, id("alpha"), 1.0f, {},
                                                    screens.session().endpoint, screens.memory_binder()));
        // Commands are deferred. Without the flush the query below would not find the second
        // connection.
        screens.world().flush();
        clients = screens.all<engine::net::NetClient>();
        ASSERT_EQ(clients.size(), 2u);
        // Drops what was logged on the way into the game, so that a test sees its own records
        // only.
        logs.records.clear();
    }
    std::vector<engine::Entity> banners() { return screens.all<RejectionBanner>(); }
    // Answers with a placeholder unless the banner has exactly one child, so a wrong structure
    // shows up as a failed comparison and not as a null access. That child must carry a UiText.
    std::string banner_text(engine::Entity banner) {
        const auto* children = screens.world().get<engine::Children>(banner);
        if (children == nullptr || children->entities.size() != 1) return "(no single line)";
        return screens.world().get<engine::ui::UiText>(children->entities[0])->text;
    }
    // A connection counts as given up when it is already despawned or marked as leaving. `alive`
    // is asked first, so the component is looked up on living entities only.
    void expect_left_for_selection() {
        for (const engine::Entity c : clients)
            EXPECT_TRUE(!screens.world().alive(c) || screens.world().has<zandrel_network::ClientLeaving>(c));
        EXPECT_FALSE(screens.session().selected_character);
        EXPECT_FALSE(screens.session().joining);
        EXPECT_EQ(screens.screen(), ClientScreen::CharacterSelection);
        EXPECT_EQ(screens.all<SelectionButton>().size(), 2u);
    }
};

TEST_F(PresentationBanner, ARejectionIsLoggedAsItCameAndShownSpelledOutOverTheSelectionScreen) {
    screens.world().resource<zandrel_network::JoinRejection>()->text = "Größe ausführen fehlgeschlagen";
    screens.frame();
    // The text must be taken out when it is shown; left in place, it would be there to be handled
    // again.
    EXPECT_FALSE(screens.world().resource<zandrel_network::JoinRejection>()->text);
    // The log keeps the umlauts; only the banner is spelled out.
    EXPECT_EQ(logs.lines("game_console", engine::log::Level::Error),
              std::vector<std::string>{"Größe ausführen fehlgeschlagen"});
    // After this first frame the connections are still there and marked. The screen itself is
    // checked only after the next frame.
    for (const engine::Entity c : clients)
        EXPECT_TRUE(screens.world().has<zandrel_network::ClientLeaving>(c));

    screens.frame();
    expect_left_for_selection();
    const auto shown = banners();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(banner_text(shown[0]), "Groesse ausfuehren fehlgeschlagen");
    // Built before the selection screen, it is still drawn above it (and below the frame counter).
    const auto* z = screens.world().get<engine::ui::GlobalZIndex>(shown[0]);
    ASSERT_NE(z, nullptr);
    EXPECT_GT(z->value, 0);
    EXPECT_LT(z->value, 1000);
    EXPECT_FALSE(screens.world().has<SelectionVisual>(shown[0]));

    // The banner stays until the next game starts.
    screens.frame();
    EXPECT_EQ(banners().size(), 1u);
    screens.press({KeyCode::Digit1});
    screens.press({KeyCode::Enter});
    screens.frame();
    EXPECT_EQ(screens.screen(), ClientScreen::InGame);
    EXPECT_TRUE(banners().empty());
    // Goes through every parent link in the world instead of the old banner's children, because
    // the banner is gone by now. A link to a dead entity means that only the banner itself was
    // removed.
    for (auto [e, parent] : screens.world().query<engine::Entity, const engine::Parent&>())
        EXPECT_TRUE(screens.world().alive(parent.entity)) << "the banner's line was left behind";
}

TEST_F(PresentationBanner, ASecondRejectionReplacesTheBanner) {
    // Re-registered without its screen condition, so that two rejections meet in one screen.
    screens.app.add_systems(engine::Update, engine::system<show_join_rejection>());
    screens.world().resource<zandrel_network::JoinRejection>()->text = "erste";
    screens.frame();
    screens.world().resource<zandrel_network::JoinRejection>()->text = "zweite";
    screens.frame();
    const auto shown = banners();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(banner_text(shown[0]), "zweite");
    // Counts over all texts in the world and not through the banner, so a line that lost its
    // banner but stayed alive is found too.
    std::size_t lines = 0;
    for (auto [text] : screens.world().query<const engine::ui::UiText&>())
        lines += text.text == "erste" || text.text == "zweite" ? 1 : 0;
    EXPECT_EQ(lines, 1u);
}

TEST_F(PresentationBanner, RepickReturnsWithoutBannerOrLogAndLeavesTheRejectionAlone) {
    screens.press({KeyCode::KeyR});
    screens.frame();
    expect_left_for_selection();
    EXPECT_TRUE(banners().empty());
    EXPECT_TRUE(logs.lines("game_console", engine::log::Level::Error).empty());

    // On the selection screen R does nothing.
    screens.session().selected_character = id("beta");
    screens.press({KeyCode::KeyR});
    screens.frame();
    EXPECT_EQ(screens.session().selected_character, id("beta"));
    EXPECT_EQ(screens.screen(), ClientScreen::CharacterSelection);
}

TEST_F(PresentationBanner, WithoutAnyConnectionTheWayBackStillRuns) {
    // Leaves nothing to mark as leaving. The return to the selection screen must not depend on
    // having found a connection.
    for (const engine::Entity c : clients) screens.world().despawn(c);
    screens.world().resource<zandrel_network::JoinRejection>()->text = "Verbindung verloren";
    // One frame takes the text, the next carries out the screen change.
    screens.frame();
    screens.frame();
    EXPECT_EQ(screens.screen(), ClientScreen::CharacterSelection);
    EXPECT_EQ(banners().size(), 1u);
}

TEST_F(PresentationBanner, ARejectionArrivingAfterRepickDoesNotEndTheNextGame) {
    screens.press({KeyCode::KeyR});
    screens.frame();
    ASSERT_EQ(screens.screen(), ClientScreen::CharacterSelection);
    // The abandoned connection's late answer, while the player chooses again.
    screens.world().resource<zandrel_network::JoinRejection>()->text = "Join-Anfrage abgelaufen";
    screens.frame();
    screens.press({KeyCode::Digit1});
    screens.press({KeyCode::Enter});
    // Entering the game takes a frame and so does leaving it after a rejection. Five frames leave
    // room for a wrong return to show.
    for (int i = 0; i < 5; ++i) screens.frame();
    EXPECT_EQ(screens.screen(), ClientScreen::InGame);
    EXPECT_TRUE(banners().empty());
    // The new attempt is still under way; the way back would have reset this flag.
    EXPECT_TRUE(screens.session().joining);
    EXPECT_TRUE(logs.lines("game_console", engine::log::Level::Error).empty());
}

}  // namespace
