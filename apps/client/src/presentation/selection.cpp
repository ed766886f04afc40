// The character-selection screen: its layout, the pointer and keyboard choices, the confirm that starts the
// connection, and the per-frame colours of its buttons and previews.
#include "zandrel_client/presentation/selection.hpp"

#include <array>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/tessary/character_visual.hpp"

namespace zandrel_client::presentation {
namespace {

using engine::ui::Colour;
using session::ClientScreen;
using session::ClientSession;

constexpr std::string_view kLogTarget = "zandrel_client::presentation";
constexpr std::string_view kConsole = "game_console";

// The world width that the grid's columns share, used for both the cell width and the preview
// centres. Eight columns give cells 1.875 wide.
constexpr float kViewWidth = 15.0f;
constexpr float kPreviewScale = 0.95f;
constexpr float kSelectedScale = 1.026f;
constexpr float kHoveredScale = 0.988f;

constexpr Colour kButtonBorder{0.85f, 0.85f, 0.90f, 0.35f};
constexpr Colour kHoveredBorder{0.92f, 0.92f, 0.96f, 0.70f};
constexpr Colour kSelectedBorder{0.96f, 0.79f, 0.38f, 0.95f};
constexpr Colour kConfirmSpawnBorder{0.85f, 0.72f, 0.45f, 0.45f};
constexpr Colour kConfirmSpawnBackground{0.18f, 0.19f, 0.22f, 0.8f};
constexpr Colour kConfirmIdleBorder{0.55f, 0.55f, 0.58f, 0.30f};
constexpr Colour kConfirmReadyBorder{0.92f, 0.73f, 0.34f, 0.85f};
constexpr Colour kConfirmPressed{0.55f, 0.35f, 0.13f, 1.0f};
constexpr Colour kConfirmIdle{0.18f, 0.19f, 0.22f, 0.62f};
constexpr Colour kConfirmHovered{0.46f, 0.30f, 0.13f, 0.96f};
constexpr Colour kConfirmReady{0.38f, 0.25f, 0.12f, 0.92f};
constexpr Colour kLabelSpawn{0.75f, 0.75f, 0.78f, 1.0f};
constexpr Colour kLabelIdle{0.55f, 0.55f, 0.58f, 1.0f};
constexpr Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The base colour of one character's button, looked up by the text of its id. An id without an
// entry gets kOtherPanel instead.
struct Panel {
    std::string_view key;
    Colour colour;
};
// Keep the keys unique, since panel_color reads the whole table and the last match wins. The size
// is written out, so a new entry needs the count raised too, and a removed one needs it lowered,
// or a blank panel with an empty key is left at the end.
constexpr std::array<Panel, 10> kPanels{{
    {"mage", {0.10f, 0.24f, 0.27f, 1.0f}},
    {"monk", {0.27f, 0.15f, 0.05f, 1.0f}},
    {"rogue", {0.12f, 0.13f, 0.15f, 1.0f}},
    {"barde", {0.28f, 0.15f, 0.08f, 1.0f}},
    {"wizard", {0.16f, 0.12f, 0.28f, 1.0f}},
    {"glavia", {0.28f, 0.12f, 0.20f, 1.0f}},
    {"glavier", {0.27f, 0.20f, 0.08f, 1.0f}},
    {"sorcerer", {0.29f, 0.10f, 0.12f, 1.0f}},
    {"chantres", {0.22f, 0.10f, 0.28f, 1.0f}},
    {"hammerer", {0.24f, 0.16f, 0.10f, 1.0f}},
}};
constexpr Colour kOtherPanel{0.16f, 0.18f, 0.22f, 1.0f};

// Works on a copy, so the named colours and the table stay as they are. Buttons use it to lay
// their own translucency over the opaque colour that panel_color returns.
Colour with_alpha(Colour c, float alpha) {
    c.a = alpha;
    return c;
}

// Spawns one preview per id. The index k is the cell number, so ids must come in the same order as
// the one given to spawn_selection_ui, or a preview would stand in another character's cell.
void spawn_previews(engine::Commands& commands, const SelectionGrid& grid, std::span<const CharacterId> ids,
                    tessary::VisualStores stores, const tessary::CharacterAssetLibrary& library) {
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const glm::vec2 at = grid.preview_position(k);
        engine::Transform placed = engine::Transform::from_xyz(at.x, at.y, 0.0f);
        placed.scale = glm::vec3(kPreviewScale);
        // The entity has to exist first, because the character's visual is attached to it below.
        // SelectionPreview keeps the id that update_selection_feedback later compares to set the
        // scale.
        const engine::Entity preview =
            commands.spawn(placed, engine::Visibility::Inherited, SelectionVisual{}, SelectionPreview{ids[k]})
                .id();
        // A visual that fails is logged and the loop goes on. That character still gets its button
        // from spawn_selection_ui, so it can be chosen without a picture.
        const auto spawned = tessary::spawn_character_visual(commands, preview, stores, library, ids[k]);
        if (!spawned)
            engine::log::error(kLogTarget, {{"character", ids[k].text()}, {"error", spawned.error().text()}},
                               "cannot spawn Tessary selection visual: {}", spawned.error().text());
    }
}

engine::ui::Node percent_node(engine::ui::FlexDirection direction, float width, float height) {
    engine::ui::Node node;
    node.flex_direction = direction;
    node.width = engine::ui::Val::percent(width);
    node.height = engine::ui::Val::percent(height);
    return node;
}

// Each button takes an equal share of its row, so five columns give 20 percent each. The share
// comes from the column count and not from the buttons in the row, so a shorter second row keeps
// the same widths.
void spawn_character_button(engine::Commands& commands, engine::Entity row, const CharacterId& id,
                            std::size_t columns) {
    engine::ui::Node node =
        percent_node(engine::ui::FlexDirection::Row, 100.0f / static_cast<float>(columns), 100.0f);
    node.padding = {8.0f, 8.0f, 8.0f, 18.0f};
    node.border = engine::ui::UiRect::all(2.0f);
    node.align_items = engine::ui::Align::Center;
    node.justify_content = engine::ui::Align::End;
    // The border and the 0.3 alpha equal the idle look in update_selection_feedback, so a button
    // that is neither hovered nor selected does not change colour on the first update.
    const engine::Entity button =
        commands
            .spawn(engine::ui::Button{}, SelectionUiButton{}, engine::ui::Hovered{false}, SelectionButton{id},
                   node, engine::ui::BorderColour::all(kButtonBorder),
                   engine::ui::BackgroundColour{with_alpha(panel_color(id, false), 0.3f)}, SelectionVisual{})
            .set_parent(row)
            .id();
    engine::ui::Node label;
    label.width = engine::ui::Val::percent(100.0f);
    engine::ui::UiText text{id.label(), 20.0f, kWhite, true, true};
    commands.spawn(label, std::move(text), SelectionVisual{}).set_parent(button);
}

// Fills the lower quarter of the screen, under the 75 percent that spawn_selection_ui gives to the
// character rows. The button's 42 and 48 percent are measured against this area, not the whole
// screen.
void spawn_confirm_area(engine::Commands& commands, engine::Entity root) {
    engine::ui::Node area = percent_node(engine::ui::FlexDirection::Row, 100.0f, 25.0f);
    area.justify_content = engine::ui::Align::Center;
    area.align_items = engine::ui::Align::Center;
    const engine::Entity confirm_area = commands.spawn(area, SelectionVisual{}).set_parent(root).id();

    engine::ui::Node node = percent_node(engine::ui::FlexDirection::Row, 42.0f, 48.0f);
    node.border = engine::ui::UiRect::all(3.0f);
    node.justify_content = engine::ui::Align::Center;
    node.align_items = engine::ui::Align::Center;
    // ConfirmButton without a SelectionButton is what tells this button apart in
    // activate_selection_button and update_selection_feedback. The colours set here last only
    // until the first feedback pass replaces them with the idle or ready ones.
    const engine::Entity button =
        commands
            .spawn(engine::ui::Button{}, SelectionUiButton{}, engine::ui::Hovered{false}, ConfirmButton{},
                   node, engine::ui::BorderRadius::all({8.0f, std::nullopt}),
                   engine::ui::BorderColour::all(kConfirmSpawnBorder),
                   engine::ui::BackgroundColour{kConfirmSpawnBackground}, SelectionVisual{})
            .set_parent(confirm_area)
            .id();
    // The marker lets update_selection_feedback find this text and recolour it without going
    // through the button.
    commands
        .spawn(ConfirmButtonLabel{}, engine::ui::Node{},
               engine::ui::UiText{"SELECT CHARACTER & JOIN", 26.0f, kLabelSpawn, false, false},
               SelectionVisual{})
        .set_parent(button);
}

// Builds the tree from the top: root, then the cell area and the confirm area, with rows inside
// the cells and buttons inside the rows. Only the root has no parent, which is what
// cleanup_selection relies on to remove the whole tree.
void spawn_selection_ui(engine::Commands& commands, const SelectionGrid& grid,
                        std::span<const CharacterId> ids) {
    const engine::Entity root =
        commands.spawn(percent_node(engine::ui::FlexDirection::Column, 100.0f, 100.0f), SelectionVisual{})
            .id();
    const engine::Entity cells =
        commands.spawn(percent_node(engine::ui::FlexDirection::Column, 100.0f, 75.0f), SelectionVisual{})
            .set_parent(root)
            .id();
    // Runs on across the rows, so the second row continues where the first stopped. Nine ids in
    // five columns give rows of five and four, and an empty list gives one row without buttons.
    std::size_t next = 0;
    for (std::size_t r = 0; r < grid.rows; ++r) {
        const engine::Entity row = commands
                                       .spawn(percent_node(engine::ui::FlexDirection::Row, 100.0f,
                                                           100.0f / static_cast<float>(grid.rows)),
                                              SelectionVisual{})
                                       .set_parent(cells)
                                       .id();
        for (std::size_t c = 0; c < grid.columns && next < ids.size(); ++c, ++next)
            spawn_character_button(commands, row, ids[next], grid.columns);
    }
    spawn_confirm_area(commands, root);
}

// The joining path both confirm ways share. A rejection text still waiting belongs to a connection that
// was given up when this screen was entered; left in place it would end the game being started now.
engine::Result<void, std::string> start_join(engine::Commands& commands,
                                             engine::ResMut<ClientSession>& session,
                                             engine::ResMut<engine::NextState<ClientScreen>>& next_screen,
                                             engine::OptionResMut<zandrel_network::JoinRejection>& rejection,
                                             const engine::OptionRes<ConnectionSocketBinder>& binder) {
    // The selected character is dereferenced below without a test, so a caller must first make
    // sure that one is chosen. Both callers return early when it is empty.
    const ClientSession& current = session.get();
    auto started = zandrel_network::connect_client(
        commands, current.client_id, *current.selected_character, current.interpolation_ratio,
        current.network_profile, current.endpoint,
        binder && binder->bind ? binder->bind : zandrel_network::SocketBinder(zandrel_network::bind_udp));
    // Leaving here keeps the joining flag, the screen and any waiting rejection as they were, so
    // the player stays on the selection and can confirm again.
    if (!started) return engine::Err(std::move(started).error());
    if (rejection && rejection.get().text) rejection->text.reset();
    // Both input paths return at once while this is set, so a second Enter or click cannot start
    // another connection before the screen changes.
    session->joining = true;
    next_screen->set(ClientScreen::InGame);
    return {};
}

// Writes only when the choice differs, so picking the same character again leaves the session
// untouched.
void choose(engine::ResMut<ClientSession>& session, std::optional<CharacterId> chosen) {
    if (session.get().selected_character != chosen) session->selected_character = std::move(chosen);
}

}  // namespace

Colour panel_color(const CharacterId& id, bool highlighted) {
    Colour colour = kOtherPanel;
    for (const Panel& panel : kPanels)
        if (panel.key == id.text()) colour = panel.colour;
    if (highlighted) {
        colour.r *= 1.65f;
        colour.g *= 1.65f;
        colour.b *= 1.65f;
    }
    return colour;
}

// Steps through the list and wraps at both ends. With no current choice, or one that is not in the
// list, a negative step starts at the last id and any other step at the first. An empty list gives
// no choice.
std::optional<CharacterId> adjacent_character(const std::optional<CharacterId>& current, int step,
                                              std::span<const CharacterId> ids) {
    if (ids.empty()) return std::nullopt;
    const auto n = static_cast<long long>(ids.size());
    if (current) {
        for (long long i = 0; i < n; ++i) {
            if (ids[static_cast<std::size_t>(i)] != *current) continue;
            // The remainder of a negative number is negative in C++, so n is added and the
            // remainder taken again. With five ids, a step of -1 from index 0 gives -1, then 4,
            // the last id. The signed type is needed for this.
            const long long k = ((i + step) % n + n) % n;
            return ids[static_cast<std::size_t>(k)];
        }
    }
    return step < 0 ? ids.back() : ids.front();
}

// Cells are numbered row by row from the top left, and the result is the cell's centre with x = 0
// in the middle of the view, raised by 0.15. With five columns, k = 7 is column 2 of row 1 and x
// is 2.5 * 3 - 7.5 = 0. It divides by columns, which must not be zero.
glm::vec2 SelectionGrid::preview_position(std::size_t k) const {
    const auto column = static_cast<float>(k % columns);
    const auto row = static_cast<float>(k / columns);
    const float half_height = kSelectionViewHeight / 2.0f;
    return {(column + 0.5f) * kViewWidth / static_cast<float>(columns) - kViewWidth / 2.0f,
            half_height - (row + 0.5f) * cell_height + 0.15f};
}

// Up to eight characters share one row, and more are split over two with the odd one in the first
// row: nine give 9 - 4 = 5 columns. Two rows of 3.515625 are together as high as the single row of
// 7.03125.
SelectionGrid selection_grid(std::size_t count) {
    SelectionGrid grid;
    if (count <= 8) {
        grid.rows = 1;
        // An empty list still gets one column, because the cell width, the button width and
        // preview_position all divide by this number.
        grid.columns = count > 0 ? count : 1;
        grid.cell_height = 7.03125f;
    } else {
        grid.rows = 2;
        grid.columns = count - count / 2;
        grid.cell_height = 3.515625f;
    }
    grid.cell_width = kViewWidth / static_cast<float>(grid.columns);
    return grid;
}

void setup_selection(
    engine::Commands commands, engine::Res<tessary::CharacterAssetLibrary> library,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
    engine::ResMut<engine::AssetStore<projection::ProjectionDepthMaterial>> projection_materials,
    PresentationCameras cameras, engine::ResMut<CameraView> view, engine::OptionRes<MsaaSamples> msaa) {
    prepare_presentation_camera(commands, cameras, view, msaa ? msaa->samples : MsaaSamples{}.samples);

    // One list and one grid serve both the previews and the buttons, which keeps index k the same
    // character in each.
    const std::vector<CharacterId> ids = library->ids();
    const SelectionGrid grid = selection_grid(ids.size());
    spawn_previews(commands, grid, ids, {*meshes, *colour_materials, *projection_materials}, *library);
    spawn_selection_ui(commands, grid, ids);
}

// Takes only the entities without a parent and lets each bring down its descendants. Buttons and
// labels carry SelectionVisual too, so without the parent filter they would be despawned a second
// time.
void cleanup_selection(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::With<SelectionVisual>, engine::Without<engine::Parent>> roots) {
    for (auto [entity] : roots) commands.despawn_with_descendants(entity);
}

// Applies the keys in a fixed order: digits, then arrows, then confirm. A digit and Enter in the
// same frame therefore join with the character just picked. A failed join is returned to the
// caller here, while the button path logs it.
engine::Result<void, std::string> handle_selection_input(
    engine::Res<engine::KeyboardInput> keys, engine::ResMut<ClientSession> session,
    engine::Res<tessary::CharacterAssetLibrary> library,
    engine::ResMut<engine::NextState<ClientScreen>> next_screen,
    engine::OptionResMut<zandrel_network::JoinRejection> rejection,
    engine::OptionRes<ConnectionSocketBinder> binder, engine::Commands commands) {
    if (session.get().joining) return {};
    // The digits reach the first eight ids only; later ones are chosen with the arrows or by their
    // buttons.
    constexpr std::array<engine::KeyCode, 8> kDigits{
        engine::KeyCode::Digit1, engine::KeyCode::Digit2, engine::KeyCode::Digit3, engine::KeyCode::Digit4,
        engine::KeyCode::Digit5, engine::KeyCode::Digit6, engine::KeyCode::Digit7, engine::KeyCode::Digit8};
    bool digit = false;
    for (const engine::KeyCode key : kDigits) digit = digit || keys->just_pressed(key);
    const bool left = keys->just_pressed(engine::KeyCode::ArrowLeft);
    const bool right = keys->just_pressed(engine::KeyCode::ArrowRight);
    const bool confirm =
        keys->just_pressed(engine::KeyCode::Enter) || keys->just_pressed(engine::KeyCode::NumpadEnter);
    if (!digit && !left && !right && !confirm) return {};

    // The list is only needed on a key of this screen, so a quiet frame copies nothing.
    const std::vector<CharacterId> ids = library->ids();
    std::optional<CharacterId> selected = session.get().selected_character;
    // A digit past the end of the list changes nothing, and of several pressed together the
    // highest wins. An arrow in the same frame steps on from that pick, so 3 with the right arrow
    // selects the fourth id.
    for (std::size_t k = 0; k < kDigits.size() && k < ids.size(); ++k)
        if (keys->just_pressed(kDigits[k])) selected = ids[k];
    // Left wins when both arrows are pressed in one frame.
    if (left)
        selected = adjacent_character(selected, -1, ids);
    else if (right)
        selected = adjacent_character(selected, 1, ids);
    // The choice must be stored before the confirm test, which reads it back from the session
    // because selected has been moved from.
    choose(session, std::move(selected));

    if (!confirm || !session.get().selected_character) return {};
    return start_join(commands, session, next_screen, rejection, binder);
}

void activate_selection_button(
    engine::Observed<engine::ui::ButtonActivated> event,
    engine::Query<engine::Option<const SelectionButton&>, engine::Option<const ConfirmButton&>> buttons,
    engine::ResMut<ClientSession> session, engine::ResMut<engine::NextState<ClientScreen>> next_screen,
    engine::OptionResMut<zandrel_network::JoinRejection> rejection,
    engine::OptionRes<ConnectionSocketBinder> binder, engine::Commands commands) {
    if (session.get().joining) return;
    // A button that has neither marker yields two null pointers and is dropped by the confirm test
    // further down.
    const auto row = buttons.get(event->button);
    if (!row) return;
    const auto [character, confirm] = *row;
    if (character != nullptr) {
        choose(session, character->id);
        return;
    }
    if (confirm == nullptr || !session.get().selected_character) return;
    // An observer has no result to hand back, so a failed join is written to the console target.
    // The session is still on the selection, and the next click tries again.
    if (auto started = start_join(commands, session, next_screen, rejection, binder); !started)
        engine::log::error(kConsole, "{}", started.error());
}

// The buttons go first because they reveal which character is hovered; the previews have no hover
// state of their own and are matched to that id afterwards. Values are written only when they
// differ.
void update_selection_feedback(
    engine::Res<ClientSession> session,
    engine::Query<engine::Option<const engine::ui::Hovered&>, engine::Option<const engine::ui::Pressed&>,
                  engine::Option<const SelectionButton&>, engine::Option<const ConfirmButton&>,
                  engine::Mut<engine::ui::BackgroundColour>, engine::Mut<engine::ui::BorderColour>,
                  engine::With<SelectionUiButton>>
        buttons,
    engine::Query<engine::Mut<engine::ui::UiText>, engine::With<ConfirmButtonLabel>> labels,
    engine::Query<const SelectionPreview&, engine::Mut<engine::Transform>> previews) {
    const std::optional<CharacterId>& selected = session->selected_character;
    const CharacterId* hovered_character = nullptr;
    for (auto [hover, pressed, character, confirm, background, border] : buttons) {
        // Hovered is a flag inside a component that may be absent, while for Pressed the presence
        // of the component is itself the state.
        const bool h = hover != nullptr && hover->hovered;
        const bool p = pressed != nullptr;
        if (character != nullptr) {
            const bool s = selected == character->id;
            // Pressed outranks selected, which outranks hovered. Every state but idle also
            // brightens the panel: idle uses the very literal of the comparison below, so it is
            // not greater than it.
            const float alpha = p ? 0.72f : s ? 0.62f : h ? 0.48f : 0.30f;
            const bool highlighted = alpha > 0.30f || s;
            background.set_if_different(
                engine::ui::BackgroundColour{with_alpha(panel_color(character->id, highlighted), alpha)});
            border.set_if_different(engine::ui::BorderColour::all(s   ? kSelectedBorder
                                                                  : h ? kHoveredBorder
                                                                      : kButtonBorder));
            if (h) hovered_character = &character->id;
        } else if (confirm != nullptr) {
            // Having no character outranks pressing and hovering, so the button looks idle for as
            // long as a click on it would do nothing.
            const Colour fill = !selected ? kConfirmIdle
                                : p       ? kConfirmPressed
                                : h       ? kConfirmHovered
                                          : kConfirmReady;
            background.set_if_different(engine::ui::BackgroundColour{fill});
            border.set_if_different(
                engine::ui::BorderColour::all(selected ? kConfirmReadyBorder : kConfirmIdleBorder));
        }
    }

    const Colour label_colour = selected ? kWhite : kLabelIdle;
    for (auto [text] : labels)
        if (text.get().colour != label_colour) text->colour = label_colour;

    for (auto [preview, transform] : previews) {
        // A preview that is both selected and hovered takes the selected scale. The exact
        // comparison below works because the scales come from the same constants, including the
        // one used at spawning.
        const float scale = selected == preview.id ? kSelectedScale
                            : hovered_character != nullptr && *hovered_character == preview.id
                                ? kHoveredScale
                                : kPreviewScale;
        if (transform.get().scale != glm::vec3(scale)) transform->scale = glm::vec3(scale);
    }
}

}  // namespace zandrel_client::presentation
