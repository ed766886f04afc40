// Layout of screen-shaped trees: percent and pixel sizes, padding and borders inside the node, alignment,
// absolute placement, and the scale factor.
#include "ui_fixture.hpp"

#include <vector>

namespace {

using namespace ui_test;
using engine::Entity;

// A character-selection screen: a grid of `rows` × `columns` buttons over a confirm area.
struct SelectionScreen {
    Entity root, grid, confirm_area, confirm, confirm_label;
    // Buttons and labels are stored row by row, at index r * columns + c. With ten columns,
    // buttons[12] is the third button of the second row.
    std::vector<Entity> rows, buttons, labels;

    // Only spawns the tree; computed boxes are valid after the caller has run a frame.
    SelectionScreen(UiApp& ui, int row_count, int columns) {
        root = ui.node(sized(Val::percent(100), Val::percent(100)));
        // 75% here and 25% for the confirm area share the 640 logical pixels as 480 and 160.
        grid = ui.node(sized(Val::percent(100), Val::percent(75)), root);
        for (int r = 0; r < row_count; ++r) {
            rows.push_back(
                ui.node(sized(Val::percent(100), Val::percent(100.0f / static_cast<float>(row_count)),
                              FlexDirection::Row),
                        grid));
            for (int c = 0; c < columns; ++c) {
                Node b = sized(Val::percent(100.0f / static_cast<float>(columns)), Val::percent(100),
                               FlexDirection::Row);
                // In the order left, right, top, bottom. With the border of 2 this takes 20 from
                // the width and 2 + 8 + 18 + 2 = 30 from the height.
                b.padding = {8, 8, 8, 18};
                b.border = UiRect::all(2);
                b.align_items = Align::Center;
                // Has no visible effect on a label that fills the content width, as there is no
                // free space left to distribute.
                b.justify_content = Align::End;
                const Entity button = ui.node(b, rows.back());
                ui.world().insert(button, Button{});
                buttons.push_back(button);
                Node label;
                // Percent of the button's content box, not of its outer width: 82.4 of 102.4 with
                // ten columns.
                label.width = Val::percent(100);
                labels.push_back(
                    ui.text(label, UiText{"Hammer Mage", 20.0f, {1, 1, 1, 1}, true, true}, button));
            }
        }
        Node area = sized(Val::percent(100), Val::percent(25), FlexDirection::Row);
        area.align_items = Align::Center;
        area.justify_content = Align::Center;
        confirm_area = ui.node(area, root);
        // 42% of 1024 is 430.08 and 48% of 160 is 76.8. The border lies inside that size and does
        // not add to it.
        Node c = sized(Val::percent(42), Val::percent(48), FlexDirection::Row);
        c.border = UiRect::all(3);
        c.align_items = Align::Center;
        c.justify_content = Align::Center;
        confirm = ui.node(c, confirm_area);
        ui.world().insert(confirm, BorderRadius::all({8.0f, std::nullopt}));
        // The plain Node sets no size, so the box takes the measured size of its text.
        confirm_label =
            ui.text(Node{}, UiText{"SELECT CHARACTER & JOIN", 26.0f, {0.75f, 0.75f, 0.78f, 1}}, confirm);
    }
};

TEST(Layout, SelectionScreenSizesScaleWithTheViewport) {
    // Both runs have the same logical size of 1024 × 640. Percentages follow the physical viewport
    // and pixel values are multiplied by the scale, so every expected number simply grows by s.
    for (const float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        UiApp ui(1024.0f * s, 640.0f * s, s);
        SelectionScreen screen(ui, 2, 10);
        ui.frame();

        const ComputedNode& grid = ui.computed(screen.grid);
        EXPECT_FLOAT_EQ(grid.height, 480.0f * s);
        EXPECT_FLOAT_EQ(ui.computed(screen.rows[0]).height, 240.0f * s);
        // Computed positions are relative to the window, not the parent; the grid starts at 0, so
        // the second row lies at one row height.
        EXPECT_FLOAT_EQ(ui.computed(screen.rows[1]).y, 240.0f * s);

        const ComputedNode& b3 = ui.computed(screen.buttons[3]);
        EXPECT_FLOAT_EQ(b3.width, 102.4f * s);
        EXPECT_FLOAT_EQ(b3.height, 240.0f * s);
        // A tolerance rather than FLOAT_EQ, because the offset adds up three widths of 102.4 and
        // rounding builds up.
        EXPECT_NEAR(b3.x, 3 * 102.4f * s, 1e-3f * s);
        const ComputedNode& b12 = ui.computed(screen.buttons[12]);
        EXPECT_FLOAT_EQ(b12.y, 240.0f * s);

        // Border 2 and padding 8/8/8/18 lie inside the button; the label fills its content width and sits
        // centred on the cross axis of the content box.
        const ComputedNode& label = ui.computed(screen.labels[3]);
        EXPECT_NEAR(label.x, b3.x + 10.0f * s, 1e-3f * s);
        EXPECT_NEAR(label.width, (102.4f - 20.0f) * s, 1e-3f * s);
        // Border 2 plus top padding 8. The unequal bottom padding of 18 moves the content's centre
        // above the button's own, so centring in the outer box would not pass.
        const float content_top = b3.y + 10.0f * s;
        const float content_height = (240.0f - 30.0f) * s;
        EXPECT_NEAR(label.y, content_top + (content_height - label.height) / 2.0f, 1e-3f * s);
        EXPECT_EQ(b3.padding, (UiRect{8 * s, 8 * s, 8 * s, 18 * s}));
        EXPECT_EQ(b3.border, UiRect::all(2 * s));

        const ComputedNode& confirm = ui.computed(screen.confirm);
        EXPECT_FLOAT_EQ(confirm.width, 430.08f * s);
        EXPECT_FLOAT_EQ(confirm.height, 76.8f * s);
        EXPECT_NEAR(confirm.x, (1024.0f - 430.08f) / 2.0f * s, 1e-3f * s);
        // The area starts at 480 and leaves (160 - 76.8) / 2 = 41.6 above the button, which gives
        // 521.6.
        EXPECT_NEAR(confirm.y, (480.0f + (160.0f - 76.8f) / 2.0f) * s, 1e-3f * s);
        const ComputedNode& cl = ui.computed(screen.confirm_label);
        // Compares centres, since the label's width depends on the font's metrics and has no fixed
        // expected value.
        EXPECT_NEAR(cl.x + cl.width / 2.0f, confirm.x + confirm.width / 2.0f, 1e-3f * s);
        // The height equals the font size, which also shows that the label stayed on one line.
        EXPECT_NEAR(cl.height, 26.0f * s, 1e-3f);
    }
}

TEST(Layout, NineCharactersPackTheShortRowToTheStart) {
    UiApp ui;
    const Entity root = ui.node(sized(Val::percent(100), Val::percent(100), FlexDirection::Row));
    std::vector<Entity> cells;
    // Four cells of 20% fill 819.2 of the 1024 pixels, and the remaining 204.8 must stay empty at
    // the end of the row.
    for (int i = 0; i < 4; ++i) cells.push_back(ui.node(sized(Val::percent(20), Val::percent(100)), root));
    ui.frame();
    for (int i = 0; i < 4; ++i) {
        // Expected at 0, 204.8, 409.6 and 614.4: the free space neither spreads the cells apart
        // nor widens them.
        EXPECT_NEAR(ui.computed(cells[i]).x, 204.8f * static_cast<float>(i), 1e-3f);
        EXPECT_FLOAT_EQ(ui.computed(cells[i]).width, 204.8f);
    }
}

TEST(Layout, AbsoluteNodesAreOffsetFromTheViewport) {
    for (const float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        UiApp ui(1024.0f * s, 640.0f * s, s);
        // A banner: absolute at top 16, full width, padding 16 on the sides, its text centred horizontally.
        Node banner;
        banner.position_type = PositionType::Absolute;
        banner.top = Val::px(16);
        banner.width = Val::percent(100);
        // Left and right only, which leaves 1024 - 32 = 992 for the text and adds nothing to the
        // height.
        banner.padding = {16, 16, 0, 0};
        banner.flex_direction = FlexDirection::Column;
        // In a column the cross axis is horizontal, so this centres the text from left to right.
        banner.align_items = Align::Center;
        const Entity root = ui.node(banner);
        Node text_node;
        text_node.max_width = Val::percent(100);
        const Entity text = ui.text(
            text_node, UiText{"Verbindung fehlgeschlagen", 30.0f, {1, 0.45f, 0.4f, 1}, true, true}, root);
        // A counter: 10 from the right edge, 6 from the top.
        Node counter;
        counter.position_type = PositionType::Absolute;
        // With only the right edge given, x follows from the text's width; the test therefore
        // checks x + width, not x.
        counter.right = Val::px(10);
        counter.top = Val::px(6);
        const Entity fps = ui.text(counter, UiText{"-- fps", 16.0f, {1, 0.1f, 0.1f, 1}});
        ui.frame();

        const ComputedNode& b = ui.computed(root);
        EXPECT_FLOAT_EQ(b.y, 16.0f * s);
        EXPECT_FLOAT_EQ(b.x, 0.0f);
        EXPECT_FLOAT_EQ(b.width, 1024.0f * s);
        const ComputedNode& t = ui.computed(text);
        EXPECT_GT(t.width, 0.0f);
        // Narrower than the content box, so the text was not stretched and the centring below is
        // really put to the test.
        EXPECT_LT(t.width, 992.0f * s);
        EXPECT_NEAR(t.x, 16.0f * s + (992.0f * s - t.width) / 2.0f, 1e-3f * s);
        // There is no vertical padding, border or set height, so the banner is exactly as tall as
        // its text.
        EXPECT_FLOAT_EQ(b.height, t.height);

        const ComputedNode& c = ui.computed(fps);
        EXPECT_FLOAT_EQ(c.y, 6.0f * s);
        EXPECT_NEAR(c.x + c.width, (1024.0f - 10.0f) * s, 1e-3f * s);
        EXPECT_FLOAT_EQ(c.height, 16.0f * s);
    }
}

TEST(Layout, MaxWidthCapsTheTextAndWrapsAtIt) {
    UiApp ui(300.0f, 200.0f);
    // The automatic height lets the root grow with the wrapped text, which the last check relies
    // on.
    const Entity root = ui.node(sized(Val::percent(100), Val::automatic()));
    Node capped;
    // Half of the 300 wide root, so 150.
    capped.max_width = Val::percent(50);
    const Entity t =
        ui.text(capped, UiText{"eins zwei drei vier fünf sechs sieben acht", 16.0f, {}, false, true}, root);
    ui.frame();
    EXPECT_LE(ui.computed(t).width, 150.0f);
    // The width limit alone would also hold for text merely cut off at 150; more than one line
    // shows that it wrapped.
    EXPECT_GT(ui.text_layout(t).lines.size(), 1u);
    EXPECT_FLOAT_EQ(ui.computed(root).height, ui.computed(t).height);
}

}  // namespace
