// The selection screen: its grid, colours and neighbours, the keyboard and button choices, the confirm that
// starts a connection, the per-frame feedback, the camera it finds or makes, and its clean-up.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ecs/ecs.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/visibility.hpp"
#include "presentation_screens.hpp"
#include "zandrel_client/presentation/msaa.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_client/view_settings.hpp"
#include "zandrel_network/connection.hpp"

namespace {

using namespace presentation_screens;
using engine::KeyCode;
using engine::ui::Colour;

// The keys run "char_a", "char_b" and so on, so alphabetical order and index agree, and a test can
// name the character at index k as keys[k]. The largest count used here is 20, which ends at
// "char_t"; past 26 the names would leave the letters.
std::vector<std::string> keys_of(std::size_t n) {
    std::vector<std::string> keys;
    for (std::size_t k = 0; k < n; ++k) keys.push_back("char_" + std::string(1, static_cast<char>('a' + k)));
    return keys;
}

TEST(PresentationSelectionGrid, RowsColumnsCellsAndPreviewPlaces) {
    // `k` is the preview whose place is checked, counted along the top row first and then along
    // the next one; x and y are where it is expected to stand in world units.
    struct Case {
        std::size_t n;
        std::size_t rows, columns;
        float cell_width, cell_height;
        std::size_t k;
        float x, y;
    };
    // The grid area is 15 wide and 7.03125 high. Eight characters still fit in one row, nine need
    // two, and the columns are the count divided by the rows, rounded up, so 9 gives 5. x is -7.5
    // + (column + 0.5) * cell width: with 20 characters, preview 19 is in column 9 and stands at
    // -7.5 + 9.5 * 1.5 = 6.75.
    for (const Case& c : {
             Case{20, 2, 10, 1.5f, 3.515625f, 0, -6.75f, 3.0796875f},
             Case{20, 2, 10, 1.5f, 3.515625f, 10, -6.75f, -0.4359375f},
             Case{20, 2, 10, 1.5f, 3.515625f, 19, 6.75f, -0.4359375f},
             Case{8, 1, 8, 1.875f, 7.03125f, 7, 6.5625f, 1.321875f},
             Case{9, 2, 5, 3.0f, 3.515625f, 5, -6.0f, -0.4359375f},
             Case{1, 1, 1, 15.0f, 7.03125f, 0, 0.0f, 1.321875f},
             Case{0, 1, 1, 15.0f, 7.03125f, 0, 0.0f, 1.321875f},
         }) {
        const SelectionGrid grid = selection_grid(c.n);
        EXPECT_EQ(grid.rows, c.rows) << c.n;
        EXPECT_EQ(grid.columns, c.columns) << c.n;
        EXPECT_FLOAT_EQ(grid.cell_width, c.cell_width) << c.n;
        EXPECT_FLOAT_EQ(grid.cell_height, c.cell_height) << c.n;
        // y is the centre of the cell raised by 0.15, measured down from a top edge at 4.6875. In
        // the lower of two rows that is 4.6875 - 1.5 * 3.515625 + 0.15 = -0.4359375. An empty
        // selection still yields a grid of one cell, so the sizes stay finite and place 0 can be
        // asked for.
        const glm::vec2 at = grid.preview_position(c.k);
        EXPECT_NEAR(at.x, c.x, 1e-5f) << c.n << " characters, preview " << c.k;
        EXPECT_NEAR(at.y, c.y, 1e-5f) << c.n << " characters, preview " << c.k;
    }
}

TEST(PresentationSelectionColours, PanelColourByExactKeyAndHighlight) {
    struct Case {
        const char* key;
        bool highlighted;
        Colour want;
    };
    // A highlight multiplies red, green and blue by 1.65: the fallback (0.16, 0.18, 0.22) becomes
    // (0.264, 0.297, 0.363). The key must match to the letter, so "Mage" and "mage " with a
    // trailing space get the fallback panel, just as a key without a colour of its own does.
    for (const Case& c : {
             Case{"mage", false, {0.10f, 0.24f, 0.27f, 1.0f}},
             Case{"chantres", false, {0.22f, 0.10f, 0.28f, 1.0f}},
             Case{"hammerer", true, {0.396f, 0.264f, 0.165f, 1.0f}},
             Case{"the_mirror", false, {0.16f, 0.18f, 0.22f, 1.0f}},
             Case{"Mage", false, {0.16f, 0.18f, 0.22f, 1.0f}},
             Case{"mage ", true, {0.264f, 0.297f, 0.363f, 1.0f}},
         }) {
        const Colour got = panel_color(id(c.key), c.highlighted);
        // The channels are compared with a tolerance because a highlighted one is a rounded
        // product; alpha stays at 1 with or without the highlight and is compared exactly.
        EXPECT_NEAR(got.r, c.want.r, 1e-6f) << c.key;
        EXPECT_NEAR(got.g, c.want.g, 1e-6f) << c.key;
        EXPECT_NEAR(got.b, c.want.b, 1e-6f) << c.key;
        EXPECT_EQ(got.a, 1.0f) << c.key;
    }
}

TEST(PresentationSelectionColours, AdjacentCharacterWrapsAndStartsFromTheEnds) {
    const std::vector<CharacterId> ids{id("a"), id("b"), id("c")};
    // An empty `current` means that nothing is chosen yet; `want` is filled in every case, since
    // the list searched has three entries.
    struct Case {
        std::optional<const char*> current;
        int step;
        std::optional<const char*> want;
    };
    // The index wraps in both directions and by more than one round: from "b", index 1, a step of
    // -7 gives -6, which is index 0 of three, "a". With no current character, or one that is not
    // in the list such as "zz", a step forward lands on the first entry and a step back on the
    // last.
    for (const Case& c : {
             Case{std::nullopt, 1, "a"},
             Case{std::nullopt, -1, "c"},
             Case{"a", -1, "c"},
             Case{"c", 1, "a"},
             Case{"b", 1, "c"},
             Case{"b", -7, "a"},
             Case{"zz", 1, "a"},
             Case{"zz", -1, "c"},
         }) {
        const std::optional<CharacterId> current =
            c.current ? std::optional<CharacterId>(id(*c.current)) : std::nullopt;
        const auto got = adjacent_character(current, c.step, ids);
        ASSERT_TRUE(got) << c.current.value_or("none") << " " << c.step;
        EXPECT_EQ(got->text(), *c.want) << c.current.value_or("none") << " " << c.step;
    }
    // An empty list has no neighbour to offer, so the result is empty even though a current
    // character is given.
    EXPECT_FALSE(adjacent_character(id("a"), 1, {}));
}

// The UI tree's nodes below `e`, in order.
std::vector<engine::Entity> children(engine::World& world, engine::Entity e) {
    // A leaf of the tree may have no Children component at all, which counts as having no
    // children. The list is returned as a copy, so callers can go on using it while they look up
    // other components.
    const auto* c = world.get<engine::Children>(e);
    return c != nullptr ? c->entities : std::vector<engine::Entity>{};
}

TEST(PresentationSelectionSetup, NineCharactersFillTwoRowsWithTheLargerHalfOnTop) {
    const auto keys = keys_of(9);
    ScreensApp screens(library_of(keys));
    screens.frame();
    engine::World& world = screens.world();

    // Previews: one per character in key order, placed in their cells at scale 0.95, each with its visual.
    const auto previews = screens.all<SelectionPreview>();
    // The count is asserted before the loop because the loop indexes `keys` with the preview's
    // position.
    ASSERT_EQ(previews.size(), 9u);
    const SelectionGrid grid = selection_grid(9);
    for (std::size_t k = 0; k < previews.size(); ++k) {
        EXPECT_EQ(world.get<SelectionPreview>(previews[k])->id.text(), keys[k]);
        const auto& placed = *world.get<engine::Transform>(previews[k]);
        // Only x and y are compared; the depth is left open. The comparison is exact because the
        // expected place comes from the same grid function that other cases check by number.
        EXPECT_EQ(glm::vec2(placed.translation), grid.preview_position(k));
        EXPECT_EQ(placed.scale, glm::vec3(0.95f));
        EXPECT_TRUE(world.has<SelectionVisual>(previews[k]));
        EXPECT_TRUE(world.has<zandrel_client::tessary::CharacterVisual>(previews[k]));
    }

    // The tree: root (column) → grid (75 %) with two rows, and the confirm area (25 %).
    std::vector<engine::Entity> roots;
    for (auto [e, node] :
         world.query<engine::Entity, const engine::ui::Node&, engine::Without<engine::Parent>>())
        roots.push_back(e);
    // A node without a parent is a root. More than one would mean that part of the screen hangs
    // outside the tree and is missed by the walk below.
    ASSERT_EQ(roots.size(), 1u);
    const auto top = children(world, roots[0]);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(world.get<engine::ui::Node>(top[0])->height, engine::ui::Val::percent(75.0f));
    EXPECT_EQ(world.get<engine::ui::Node>(top[1])->height, engine::ui::Val::percent(25.0f));
    const auto rows = children(world, top[0]);
    ASSERT_EQ(rows.size(), 2u);
    // The top row takes as many buttons as the grid has columns, 5 for nine characters, and the
    // lower row takes the remaining 4.
    const std::vector<std::size_t> per_row{5, 4};
    // `k` runs on across the rows, so the buttons must follow key order from left to right and
    // then downwards, the same order as the previews.
    std::size_t k = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(world.get<engine::ui::Node>(rows[r])->height, engine::ui::Val::percent(50.0f));
        const auto buttons = children(world, rows[r]);
        ASSERT_EQ(buttons.size(), per_row[r]) << "row " << r;
        for (const engine::Entity b : buttons) {
            const auto& node = *world.get<engine::ui::Node>(b);
            // The width is 100 % / 5 columns in both rows. The lower row's four buttons therefore
            // keep the width of a full row's cells instead of stretching to fill the line, which
            // matches the cells the previews are placed in.
            EXPECT_EQ(node.width, engine::ui::Val::percent(20.0f));
            EXPECT_EQ(node.padding, (engine::ui::UiRect{8.0f, 8.0f, 8.0f, 18.0f}));
            EXPECT_EQ(node.justify_content, engine::ui::Align::End);
            EXPECT_EQ(node.align_items, engine::ui::Align::Center);
            const std::string& key = keys[k++];
            EXPECT_EQ(world.get<SelectionButton>(b)->id.text(), key);
            // The spawn colours are gone after one frame of feedback: nothing chosen, nothing hovered.
            EXPECT_EQ(world.get<engine::ui::BackgroundColour>(b)->colour,
                      (Colour{0.16f, 0.18f, 0.22f, 0.30f}));
            EXPECT_EQ(world.get<engine::ui::BorderColour>(b)->top, (Colour{0.85f, 0.85f, 0.90f, 0.35f}));
            const auto label = children(world, b);
            ASSERT_EQ(label.size(), 1u);
            // The button shows the character's label, which is derived from its id, not the raw
            // key.
            EXPECT_EQ(world.get<engine::ui::UiText>(label[0])->text, id(key.c_str()).label());
            EXPECT_EQ(world.get<engine::ui::UiText>(label[0])->font_size, 20.0f);
        }
    }
    const auto confirm = children(world, top[1]);
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_TRUE(world.has<ConfirmButton>(confirm[0]));
    const auto& confirm_node = *world.get<engine::ui::Node>(confirm[0]);
    EXPECT_EQ(confirm_node.width, engine::ui::Val::percent(42.0f));
    EXPECT_EQ(confirm_node.height, engine::ui::Val::percent(48.0f));
    EXPECT_EQ(world.get<engine::ui::BorderRadius>(confirm[0])->top_left,
              (engine::ui::CornerRadius{8.0f, {}}));
    const auto confirm_label = children(world, confirm[0]);
    ASSERT_EQ(confirm_label.size(), 1u);
    EXPECT_EQ(world.get<engine::ui::UiText>(confirm_label[0])->text, "SELECT CHARACTER & JOIN");
    // The label starts in grey because no character is chosen; the feedback test further down
    // shows it turning white once there is a choice.
    EXPECT_EQ(world.get<engine::ui::UiText>(confirm_label[0])->colour, (Colour{0.55f, 0.55f, 0.58f, 1.0f}));
    // Nine character buttons and the confirm button carry this common marker, which other tests
    // use to reach every button of the screen at once.
    EXPECT_EQ(screens.all<SelectionUiButton>().size(), 10u);
}

TEST(PresentationSelectionSetup, AFailingPreviewIsLoggedAndKeepsItsButtonAndTheNextPreviews) {
    // A Hammerer drawn without the hammer's attachment frames cannot get its hammer.
    LogCapture logs;
    ScreensApp screens(library_of({"alpha", "hammerer", "zeta"}));
    screens.frame();
    const auto lines = logs.lines("zandrel_client::presentation", engine::log::Level::Error);
    // One line and no more: "alpha" and "zeta" need no hammer, so a second error would mean that
    // the failure had spread to another preview.
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests a prefix and
    // leaves the wording of the cause free.
    EXPECT_EQ(lines[0].rfind("cannot spawn Tessary selection visual: ", 0), 0u) << lines[0];
    EXPECT_EQ(screens.all<SelectionButton>().size(), 3u);
    // The Hammerer is expected in this list too. Its failure is reported, yet the preview keeps
    // the CharacterVisual it already has, and "zeta", which comes after it, is still drawn.
    std::vector<std::string> drawn;
    for (auto [preview, visual] :
         screens.world().query<const SelectionPreview&, const zandrel_client::tessary::CharacterVisual&>())
        drawn.emplace_back(preview.id.text());
    EXPECT_EQ(drawn, (std::vector<std::string>{"alpha", "hammerer", "zeta"}));
}

TEST(PresentationSelectionSetup, NoCharactersGiveOnlyTheConfirmButtonWhichNeverStarts) {
    // An empty library must still give a usable screen: the confirm button is there, but neither
    // the choosing keys nor either way of confirming has a character to work with.
    ScreensApp screens(CharacterAssetLibrary{});
    screens.frame();
    EXPECT_TRUE(screens.all<SelectionPreview>().empty());
    EXPECT_TRUE(screens.all<SelectionButton>().empty());
    const auto confirm = screens.all<ConfirmButton>();
    ASSERT_EQ(confirm.size(), 1u);
    // With an empty list, the arrow finds no neighbour and the digit no entry, so the selection
    // stays empty and the Enter that follows has nothing to confirm.
    screens.press({KeyCode::ArrowRight, KeyCode::Digit1});
    screens.press({KeyCode::Enter});
    // The button's path is tried as well as the key's, because each reaches the confirm separately
    // and each must refuse an empty selection.
    screens.world().trigger_for(engine::ui::ButtonActivated{confirm[0]}, confirm[0]);
    screens.world().flush();
    screens.frame();
    EXPECT_FALSE(screens.session().selected_character);
    EXPECT_TRUE(screens.all<engine::net::NetClient>().empty());
    EXPECT_EQ(screens.screen(), ClientScreen::CharacterSelection);
}

TEST(PresentationSelectionInput, DigitsThenArrowsChooseInKeyOrder) {
    // `before` and `after` are indices into the keys, and an empty one means that no character is
    // chosen.
    struct Case {
        std::size_t n;
        std::optional<std::size_t> before;
        std::vector<KeyCode> keys;
        std::optional<std::size_t> after;
    };
    // Digits are handled before arrows within a frame: 3 picks index 2 and the right arrow then
    // moves on to index 3. Of 2 and 7 together, 7 wins. Digit 9 chooses nothing even with 20
    // characters, and digit 5 with only three leaves the choice alone. When both arrows are down,
    // left is the one that counts: from index 1 to index 0.
    for (const Case& c : {
             Case{20, std::nullopt, {KeyCode::Digit3, KeyCode::ArrowRight}, 3},
             Case{20, std::nullopt, {KeyCode::Digit2, KeyCode::Digit7}, 6},
             Case{20, 5, {KeyCode::Digit8}, 7},
             Case{20, std::nullopt, {KeyCode::Digit9}, std::nullopt},
             Case{3, 1, {KeyCode::Digit5}, 1},
             Case{3, std::nullopt, {KeyCode::ArrowRight}, 0},
             Case{3, std::nullopt, {KeyCode::ArrowLeft}, 2},
             Case{3, 0, {KeyCode::ArrowLeft}, 2},
             Case{3, 2, {KeyCode::ArrowRight}, 0},
             Case{3, 1, {KeyCode::ArrowLeft, KeyCode::ArrowRight}, 0},
             Case{3, 1, {KeyCode::KeyR, KeyCode::Space}, 1},
         }) {
        const auto keys = keys_of(c.n);
        ScreensApp screens(library_of(keys));
        screens.frame();
        // The earlier choice is written straight into the session after the screen has been set
        // up, so that the keys under test are the only input the application sees.
        if (c.before) screens.session().selected_character = id(keys[*c.before].c_str());
        std::string pressed;
        for (KeyCode k : c.keys) {
            // All keys of a case go down before the single frame below, so they arrive together.
            // One frame per key would test their sequence instead of their precedence.
            screens.world().resource<engine::KeyboardInput>()->press(k);
            pressed += std::to_string(static_cast<int>(k)) + " ";
        }
        screens.frame();
        const auto& selected = screens.session().selected_character;
        // Stopping here on a mismatch matters, because the text comparison below reads through the
        // optional.
        ASSERT_EQ(selected.has_value(), c.after.has_value()) << c.n << " characters, keys " << pressed;
        if (c.after) {
            EXPECT_EQ(selected->text(), keys[*c.after]) << c.n << " characters, keys " << pressed;
        }
    }
}

TEST(PresentationSelectionInput, WhileJoiningNoKeyOrButtonChangesAnything) {
    ScreensApp screens(library_of(keys_of(3)));
    screens.frame();
    screens.session().selected_character = id("char_b");
    // Joining is set by hand, without a connection. Any NetClient found at the end must therefore
    // come from the input tried below.
    screens.session().joining = true;
    screens.press({KeyCode::Digit1});
    screens.press({KeyCode::ArrowRight});
    screens.press({KeyCode::Enter});
    // This covers the three character buttons as well as the confirm button, so both kinds of
    // activation have to respect the joining flag.
    for (const engine::Entity b : screens.all<SelectionUiButton>()) {
        screens.world().trigger_for(engine::ui::ButtonActivated{b}, b);
        screens.world().flush();
    }
    screens.frame();
    EXPECT_EQ(screens.session().selected_character, id("char_b"));
    EXPECT_TRUE(screens.all<engine::net::NetClient>().empty());
    EXPECT_EQ(screens.screen(), ClientScreen::CharacterSelection);
}

TEST(PresentationSelectionConfirm, EnterStartsTheChosenCharactersConnectionAndEntersTheGame) {
    // Both Enter keys must behave alike. Each gets a fresh application, since a successful confirm
    // leaves the selection screen.
    for (const KeyCode confirm : {KeyCode::Enter, KeyCode::NumpadEnter}) {
        ScreensApp screens(library_of(keys_of(3)));
        screens.frame();
        // A rejection of a connection given up earlier must not end the game about to start.
        screens.world().resource<zandrel_network::JoinRejection>()->text = "Zu spät";
        // The first confirm comes before any choice and must do nothing, so the connection counted
        // further down can only come from the second one.
        screens.press({confirm});
        EXPECT_TRUE(screens.all<engine::net::NetClient>().empty()) << "nothing chosen, nothing started";

        screens.press({KeyCode::Digit2});
        screens.press({confirm});
        EXPECT_TRUE(screens.session().joining);
        // The old rejection text has to be gone by the time the join begins; left in place, it
        // could be taken for the answer to the new connection.
        EXPECT_FALSE(screens.world().resource<zandrel_network::JoinRejection>()->text);
        const auto clients = screens.all<engine::net::NetClient>();
        ASSERT_EQ(clients.size(), 1u);
        // The chosen id travels on the connection's own entity as a PendingJoin, so the join does
        // not depend on the session's selection staying unchanged.
        EXPECT_EQ(screens.world().get<zandrel_network::PendingJoin>(clients[0])->character_id, id("char_b"));
        // The confirm only requests the change of screen; one more frame is needed before the
        // state reads InGame and the selection's entities are gone.
        screens.frame();
        EXPECT_EQ(screens.screen(), ClientScreen::InGame);
        EXPECT_TRUE(screens.all<SelectionVisual>().empty());
        // The choice outlives the screen: leaving clears what was drawn but not the session's
        // selected character.
        EXPECT_EQ(screens.session().selected_character, id("char_b"));
    }
}

TEST(PresentationSelectionConfirm, AConnectionThatCannotStartChangesNothingAndTheAppRunsOn) {
    LogCapture logs;
    ScreensApp screens(library_of(keys_of(3)));
    screens.frame();
    // Sockets are refused only after the screen has been set up, so the failure meets the confirm
    // and nothing earlier.
    screens.refuse_sockets("no socket for you");
    screens.press({KeyCode::Digit1});

    // By key: the system's failure, reported by the framework.
    screens.press({KeyCode::Enter});
    // The key is handled in a system, so its error comes out under the "ecs" log target. The
    // message is searched for rather than compared, as the framework may put its own words around
    // it.
    const auto ecs = logs.lines("ecs", engine::log::Level::Error);
    ASSERT_EQ(ecs.size(), 1u);
    EXPECT_NE(ecs[0].find("no socket for you"), std::string::npos) << ecs[0];

    // By button: the error's own text for the player.
    const auto confirm = screens.all<ConfirmButton>();
    ASSERT_EQ(confirm.size(), 1u);
    screens.world().trigger_for(engine::ui::ButtonActivated{confirm[0]}, confirm[0]);
    screens.world().flush();
    // On this path the text must match exactly and appear once: it goes to the console target, and
    // the earlier attempt by key must not have written there.
    EXPECT_EQ(logs.lines("game_console", engine::log::Level::Error),
              std::vector<std::string>{"no socket for you"});

    // Two more frames let any state change that was wrongly requested take effect before the
    // checks below.
    screens.frame();
    screens.frame();
    // A failed start must leave joining unset. If it stayed set, the screen would ignore every key
    // and button, as the joining test shows, and the player could not try again.
    EXPECT_FALSE(screens.session().joining);
    EXPECT_EQ(screens.session().selected_character, id("char_a"));
    EXPECT_EQ(screens.screen(), ClientScreen::CharacterSelection);
    EXPECT_EQ(screens.all<SelectionButton>().size(), 3u);
    EXPECT_TRUE(screens.all<engine::net::NetClient>().empty());
}

TEST(PresentationSelectionConfirm, ButtonsChooseOrConfirmAndOthersAreIgnored) {
    ScreensApp screens(library_of(keys_of(3)));
    screens.frame();
    engine::World& world = screens.world();
    // Activates a button without simulating the pointer, then flushes the world so that the
    // effects can be checked without running a frame.
    const auto activate = [&](engine::Entity e) {
        world.trigger_for(engine::ui::ButtonActivated{e}, e);
        world.flush();
    };
    const auto confirm = screens.all<ConfirmButton>().at(0);
    activate(confirm);
    EXPECT_TRUE(screens.all<engine::net::NetClient>().empty()) << "confirm without a choice";

    // A plain button without either selection marker stands for the rest of the UI; its activation
    // must not be mistaken for a choice or a confirm.
    const engine::Entity stranger = world.spawn_with(engine::ui::Button{});
    activate(stranger);
    EXPECT_FALSE(screens.session().selected_character);

    // A button that is both chooses.
    const engine::Entity both = world.spawn_with(SelectionButton{id("char_c")}, ConfirmButton{});
    // Choosing takes precedence and ends the matter. If the confirm were handled as well, the
    // choice just made would start a connection at once, which the empty NetClient list rules out.
    activate(both);
    EXPECT_EQ(screens.session().selected_character, id("char_c"));
    EXPECT_TRUE(screens.all<engine::net::NetClient>().empty());

    // Buttons come in key order, so index 1 is "char_b"; it also shows that a later choice
    // replaces an earlier one.
    activate(screens.all<SelectionButton>().at(1));
    EXPECT_EQ(screens.session().selected_character, id("char_b"));
    activate(confirm);
    EXPECT_TRUE(screens.session().joining);
    EXPECT_EQ(screens.all<engine::net::NetClient>().size(), 1u);
    screens.frame();
    EXPECT_EQ(screens.screen(), ClientScreen::InGame);
}

TEST(PresentationSelectionFeedback, ButtonsLabelAndPreviewsFollowPressSelectionAndHover) {
    ScreensApp screens(library_of({"hammerer_x", "mage", "monk"}));
    screens.frame();
    engine::World& world = screens.world();
    // The keys are given in alphabetical order, so index 1 is the mage and index 2 the monk. The
    // cases below depend on those places.
    const auto buttons = screens.all<SelectionButton>();
    ASSERT_EQ(buttons.size(), 3u);
    const engine::Entity confirm = screens.all<ConfirmButton>().at(0);
    const engine::Entity label = screens.all<ConfirmButtonLabel>().at(0);
    // The two states are stored differently: hovering is a value inside a component, while
    // pressing is the mere presence of one, so releasing means removing it.
    const auto set = [&](engine::Entity e, bool hovered, bool pressed) {
        world.insert(e, engine::ui::Hovered{hovered});
        if (pressed)
            world.insert(e, engine::ui::Pressed{});
        else
            world.remove<engine::ui::Pressed>(e);
    };
    const Colour plain{0.85f, 0.85f, 0.90f, 0.35f};
    const Colour hover_border{0.92f, 0.92f, 0.96f, 0.70f};
    const Colour chosen_border{0.96f, 0.79f, 0.38f, 0.95f};
    // Alpha goes by the strongest state: pressed 0.72, then selected 0.62, hovered 0.48 and idle
    // 0.30. The border knows only selected, hovered and plain, so a button that is pressed but
    // neither of those keeps the plain border. Any of the three states highlights the panel:
    // hovered, the mage's becomes (0.165, 0.396, 0.4455) at alpha 0.48.
    struct Case {
        bool pressed, selected, hovered;
        float alpha;
        bool highlighted;
        Colour border;
    };
    // The mage's button under every combination; its panel is (0.10, 0.24, 0.27).
    for (const Case& c : {
             Case{false, false, false, 0.30f, false, plain},
             Case{false, false, true, 0.48f, true, hover_border},
             Case{false, true, false, 0.62f, true, chosen_border},
             Case{false, true, true, 0.62f, true, chosen_border},
             Case{true, true, true, 0.72f, true, chosen_border},
             Case{true, false, false, 0.72f, true, plain},
         }) {
        screens.session().selected_character = c.selected ? std::optional(id("mage")) : std::nullopt;
        set(buttons[1], c.hovered, c.pressed);
        screens.frame();
        // panel_color gives an opaque colour, so the alpha for the state is put in afterwards.
        Colour want = panel_color(id("mage"), c.highlighted);
        want.a = c.alpha;
        const auto trace = ::testing::Message() << "pressed " << c.pressed << " selected " << c.selected
                                                << " hovered " << c.hovered;
        EXPECT_EQ(world.get<engine::ui::BackgroundColour>(buttons[1])->colour, want) << trace;
        EXPECT_EQ(*world.get<engine::ui::BorderColour>(buttons[1]), engine::ui::BorderColour::all(c.border))
            << trace;
    }
    set(buttons[1], false, false);

    // Without a selection the button ignores pressing and hovering and stays in its idle colours.
    // With one, the background brightens from ready to hovered to pressed, while the border and
    // the label depend on the selection alone.
    struct ConfirmCase {
        bool selected, pressed, hovered;
        Colour background, border, label;
    };
    const Colour ready_border{0.92f, 0.73f, 0.34f, 0.85f};
    const Colour idle_border{0.55f, 0.55f, 0.58f, 0.30f};
    const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
    const Colour grey{0.55f, 0.55f, 0.58f, 1.0f};
    for (const ConfirmCase& c : {
             ConfirmCase{false, false, false, {0.18f, 0.19f, 0.22f, 0.62f}, idle_border, grey},
             ConfirmCase{false, true, true, {0.18f, 0.19f, 0.22f, 0.62f}, idle_border, grey},
             ConfirmCase{true, false, false, {0.38f, 0.25f, 0.12f, 0.92f}, ready_border, white},
             ConfirmCase{true, false, true, {0.46f, 0.30f, 0.13f, 0.96f}, ready_border, white},
             ConfirmCase{true, true, true, {0.55f, 0.35f, 0.13f, 1.0f}, ready_border, white},
         }) {
        // Any chosen character makes the confirm button ready; the monk is used so that the mage's
        // button stays out of these cases.
        screens.session().selected_character = c.selected ? std::optional(id("monk")) : std::nullopt;
        set(confirm, c.hovered, c.pressed);
        screens.frame();
        const auto trace = ::testing::Message() << "selected " << c.selected << " pressed " << c.pressed
                                                << " hovered " << c.hovered;
        EXPECT_EQ(world.get<engine::ui::BackgroundColour>(confirm)->colour, c.background) << trace;
        EXPECT_EQ(*world.get<engine::ui::BorderColour>(confirm), engine::ui::BorderColour::all(c.border))
            << trace;
        EXPECT_EQ(world.get<engine::ui::UiText>(label)->colour, c.label) << trace;
    }

    // Previews: the chosen one largest, then the hovered one; the last hovered button in order wins.
    screens.session().selected_character = id("monk");
    set(buttons[0], true, false);
    set(buttons[1], true, false);
    // Buttons 0 and 1 are both hovered here while the monk at index 2 is chosen, so all three
    // sizes can be seen in one frame.
    screens.frame();
    std::vector<float> scales;
    for (auto [preview, transform] : world.query<const SelectionPreview&, const engine::Transform&>())
        scales.push_back(transform.scale.x);
    // The base scale is 0.95, a hovered preview gets 0.95 * 1.04 = 0.988 and the chosen one 0.95 *
    // 1.08 = 1.026. The first button is hovered too, but the second comes later and takes the
    // hover, so the first preview stays at 0.95.
    EXPECT_EQ(scales, (std::vector<float>{0.95f, 0.988f, 1.026f}));
}

TEST(PresentationSelectionCamera, TheScreenMakesOneCameraAndPutsItBackAfterAGame) {
    ScreensApp screens(library_of(keys_of(2)));
    screens.frame();
    engine::World& world = screens.world();
    const auto cameras = screens.all<PresentationCamera>();
    ASSERT_EQ(cameras.size(), 1u);
    const engine::Entity camera = cameras[0];
    // Used twice, at spawn and after a game. The components are fetched anew in each call, and the
    // label tells which of the two moments failed.
    const auto check_spawn_values = [&](const char* when) {
        const auto& render = *world.get<engine::RenderCamera>(camera);
        const auto& projection = *world.get<engine::OrthoProjection>(camera);
        EXPECT_FALSE(render.viewport) << when;
        // The selection's layout depends on this height: the grid takes 75 % of it, and 9.375 *
        // 0.75 is the 7.03125 that the grid cases expect for a single row. A camera left at a
        // game's height would draw the previews out of step with their buttons.
        EXPECT_EQ(projection.extent, engine::ViewExtent::Height(9.375f)) << when;
        EXPECT_EQ(projection.near, -1000.0f) << when;
        EXPECT_EQ(projection.far, 1000.0f) << when;
        EXPECT_EQ(projection.origin, glm::vec2(0.5f)) << when;
        EXPECT_EQ(*world.get<engine::LayerMask>(camera), engine::LayerMask::of({0})) << when;
        // Depth is left out on purpose here, since returning to the screen does not reset it; the
        // check after the game covers it.
        EXPECT_EQ(glm::vec2(world.get<engine::Transform>(camera)->translation), glm::vec2(0.0f)) << when;
    };
    check_spawn_values("at spawn");
    EXPECT_EQ(world.get<engine::RenderCamera>(camera)->msaa_samples,
              zandrel_client::presentation::msaa_setting(engine::process_env));

    // A game frames, moves, re-layers and letterboxes the camera; R brings the screen back.
    screens.press({KeyCode::Digit1});
    screens.press({KeyCode::Enter});
    screens.frame();
    ASSERT_EQ(screens.screen(), ClientScreen::InGame);
    world.get_mut<engine::RenderCamera>(camera)->viewport = engine::Viewport{{88u, 0u}, {1024u, 640u}};
    // Each value changed here differs from its spawn value, so a field that the return forgets to
    // reset fails its own check.
    world.get_mut<engine::OrthoProjection>(camera)->extent = engine::ViewExtent::Height(13.0f);
    world.get_mut<engine::Transform>(camera)->translation = {160.5f, 120.25f, 3.0f};
    world.insert(camera, engine::LayerMask::of({1}));
    screens.press({KeyCode::KeyR});
    screens.frame();
    ASSERT_EQ(screens.screen(), ClientScreen::CharacterSelection);
    // The same entity must be found again. Spawning a second camera on the way back would leave
    // two behind.
    EXPECT_EQ(screens.all<PresentationCamera>(), cameras);
    check_spawn_values("back from the game");
    // Only x and y go back to zero; the depth of 3 that the game set is kept.
    EXPECT_EQ(world.get<engine::Transform>(camera)->translation.z, 3.0f);
    // The previews are built again on return, once per character, after the game had removed them.
    EXPECT_EQ(screens.all<SelectionPreview>().size(), 2u);
}

TEST(PresentationSelectionCleanup, LeavingRemovesTheWholeScreenButNotTheCamera) {
    ScreensApp screens(library_of(keys_of(3)));
    engine::World& world = screens.world();
    // Counted before the first frame, because that frame spawns both the screen and its camera.
    const std::size_t before_screen = world.entity_count();
    screens.frame();
    // Makes sure there is plenty to remove, so that the empty lists after leaving mean something.
    ASSERT_GT(screens.all<SelectionVisual>().size(), 10u);
    // Everything under a preview belongs to it, without a marker of its own.
    std::size_t unmarked_below_previews = 0;
    for (auto [e, parent] :
         world.query<engine::Entity, const engine::Parent&, engine::Without<SelectionVisual>>())
        unmarked_below_previews += world.has<SelectionPreview>(parent.entity) ? 1 : 0;
    // Without such unmarked children the test would not show that removing a preview takes
    // everything below it along.
    ASSERT_GT(unmarked_below_previews, 0u);

    // The state is set directly rather than by joining, because a real join would spawn a
    // connection entity and upset the count below.
    world.resource<engine::NextState<ClientScreen>>()->set(ClientScreen::InGame);
    screens.frame();
    EXPECT_TRUE(screens.all<SelectionVisual>().empty());
    EXPECT_TRUE(screens.all<zandrel_client::tessary::CharacterVisual>().empty());
    EXPECT_EQ(screens.all<PresentationCamera>().size(), 1u);
    EXPECT_EQ(world.entity_count(), before_screen + 1) << "only the camera stays";
    // Removing a parent without its children would leave entities whose Parent points to a dead
    // one. The total count shows that something stayed behind, and this loop shows what kind.
    for (auto [e, parent] : world.query<engine::Entity, const engine::Parent&>())
        EXPECT_TRUE(world.alive(parent.entity)) << "an orphan was left behind";
}

}  // namespace
