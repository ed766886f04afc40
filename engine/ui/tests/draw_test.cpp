// The draw list: roots by global z-index then spawn order, children over parents, borders inside the node.
#include "ui_fixture.hpp"

#include <imgui.h>

#include <optional>
#include <vector>

namespace {

using namespace ui_test;
using engine::Entity;

// Uses ImGui's own conversion, so the result can be compared exactly with a vertex's packed
// colour.
ImU32 packed(float r, float g, float b) { return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f)); }

// Flattens the command lists in drawing order, so a lower index means drawn earlier and therefore
// underneath. The vertices are copies and outlive the next frame.
std::vector<ImDrawVert> vertices(UiApp& ui) {
    std::vector<ImDrawVert> out;
    const ImDrawData* data = ui.world().resource<UiContext>()->draw_data();
    if (data == nullptr) return out;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) out.push_back(v);
    return out;
}

// Empty when the colour was not drawn at all, so callers must know it is present before they
// dereference the result.
std::optional<std::size_t> first_of(const std::vector<ImDrawVert>& verts, ImU32 colour) {
    for (std::size_t i = 0; i < verts.size(); ++i)
        if (verts[i].col == colour) return i;
    return std::nullopt;
}

// Spawns a root node. Without z it gets no GlobalZIndex component at all, which is a different
// case from an index of 0.
Entity panel(UiApp& ui, Colour colour, std::optional<int> z) {
    const Entity e = ui.node(sized(Val::px(100), Val::px(100)));
    ui.world().insert(e, BackgroundColour{colour});
    if (z) ui.world().insert(e, GlobalZIndex{*z});
    return e;
}

TEST(DrawOrder, RootsByZIndexThenSpawnOrder) {
    const Colour red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    {
        SCOPED_TRACE("a later root with a lower z-index draws below");
        UiApp ui;
        const Entity first = panel(ui, red, 0);
        const Entity later = panel(ui, blue, -1);
        ui.frame();
        // The stack runs from bottom to top, so the lower z-index comes first although it was
        // spawned second.
        EXPECT_EQ(ui.world().resource<UiStack>()->entities, (std::vector<Entity>{later, first}));
        const auto verts = vertices(ui);
        // Stops here if either colour is missing, since the next line dereferences both results.
        ASSERT_TRUE(first_of(verts, packed(1, 0, 0)) && first_of(verts, packed(0, 0, 1)));
        EXPECT_LT(*first_of(verts, packed(0, 0, 1)), *first_of(verts, packed(1, 0, 0)));
    }
    {
        SCOPED_TRACE("ties follow spawn order, not the reused entity index");
        UiApp ui;
        const Entity gone = panel(ui, red, std::nullopt);
        const Entity older = panel(ui, blue, std::nullopt);
        ui.world().despawn(gone);
        const Entity newer = panel(ui, green, std::nullopt);
        // The case depends on the new panel having taken the despawned one's lower index; ordering
        // by index would then put newer before older.
        ASSERT_LT(newer.index, older.index);
        ui.frame();
        EXPECT_EQ(ui.world().resource<UiStack>()->entities, (std::vector<Entity>{older, newer}));
        const auto verts = vertices(ui);
        EXPECT_LT(*first_of(verts, packed(0, 0, 1)), *first_of(verts, packed(0, 1, 0)));
    }
    {
        SCOPED_TRACE("children draw over their parent, in order");
        UiApp ui;
        const Entity parent = panel(ui, red, std::nullopt);
        const Entity a = ui.node(sized(Val::px(10), Val::px(10)), parent);
        const Entity b = ui.node(sized(Val::px(10), Val::px(10)), parent);
        // Spawned between the parent's children: c comes later but must stay below it, because a
        // tree is kept together and placed by its root.
        const Entity over = panel(ui, blue, 1000);
        const Entity c = ui.node(sized(Val::px(10), Val::px(10)), parent);
        ui.frame();
        EXPECT_EQ(ui.world().resource<UiStack>()->entities, (std::vector<Entity>{parent, a, b, c, over}));
    }
}

TEST(DrawOrder, BordersLieInsideTheNodeOnTheirOwnSides) {
    UiApp ui;
    Node n = sized(Val::px(50), Val::px(40));
    n.position_type = PositionType::Absolute;
    n.left = Val::px(100);
    n.top = Val::px(100);
    // In the order left, right, top, bottom. The four different widths and colours let each side
    // be told apart.
    n.border = {1, 2, 3, 4};
    const Entity e = ui.node(n);
    ui.world().insert(e, BorderColour{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}});
    ui.frame();

    struct Side {
        ImU32 colour;
        // Bands of neighbouring sides overlap at the corners, so either may cover the corner area.
        float x0, y0, x1, y1;  // the band this side's vertices must stay in
    };
    // The node covers x 100 to 150 and y 100 to 140. The right side, 2 wide, therefore starts at
    // 148, and the bottom, 4 high, at 136.
    const Side sides[] = {
        {packed(1, 0, 0), 100, 100, 101, 140},  // left
        {packed(0, 1, 0), 148, 100, 150, 140},  // right
        {packed(0, 0, 1), 100, 100, 150, 103},  // top
        {packed(1, 1, 0), 100, 136, 150, 140},  // bottom
    };
    const auto verts = vertices(ui);
    for (const Side& s : sides) {
        int seen = 0;
        for (const ImDrawVert& v : verts) {
            if (v.col != s.colour) continue;
            ++seen;
            EXPECT_TRUE(v.pos.x >= s.x0 && v.pos.x <= s.x1 && v.pos.y >= s.y0 && v.pos.y <= s.y1)
                << v.pos.x << ", " << v.pos.y;
        }
        // Four vertices make one quad. Without this count a side that was never drawn would pass.
        EXPECT_GE(seen, 4);
    }

    // Rounded corners keep the ring inside too.
    ui.world().insert(e, BorderRadius::all({12.0f, 6.0f}));
    ui.frame();
    // Now every vertex is held to the node's outer box, whatever its colour, with a small
    // tolerance for the computed curve points.
    for (const ImDrawVert& v : vertices(ui)) {
        EXPECT_GE(v.pos.x, 100.0f - 1e-3f);
        EXPECT_LE(v.pos.x, 150.0f + 1e-3f);
        EXPECT_GE(v.pos.y, 100.0f - 1e-3f);
        EXPECT_LE(v.pos.y, 140.0f + 1e-3f);
    }
}

TEST(DrawOrder, AnEmptyViewportDrawsNothingAndKeepsWorking) {
    UiApp ui(0.0f, 0.0f);
    const Entity e = panel(ui, {1, 1, 1, 1}, std::nullopt);
    // Text on the node takes the text path through the empty viewport as well.
    ui.world().insert(e, UiText{"x", 16.0f});
    ui.frame();
    // A second frame shows that the first one left the ImGui context ready to start another.
    ui.frame();
    const ImDrawData* data = ui.world().resource<UiContext>()->draw_data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->DisplaySize.x, 0.0f);
}

}  // namespace
