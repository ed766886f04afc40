// The join-rejection banner and the two ways from the game back to the selection screen.
#include "zandrel_client/presentation/banner.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/node.hpp"
#include "zandrel_network/connection.hpp"

namespace zandrel_client::presentation {
namespace {

using session::ClientScreen;
using session::ClientSession;

// Two paths lead out of the game and share one helper: a refused join and the player's own request
// to pick again. The helper disconnects the clients, clears the choice kept in the session and
// requests the selection screen. The refusal path first takes the text out of a shared resource,
// so one refusal is handled once, and then puts up a banner in place of an older one. Banners are
// found again through their marker component, which lets a separate system remove them when the
// next game is entered.
constexpr std::string_view kConsole = "game_console";
constexpr engine::ui::Colour kBannerText{1.0f, 0.45f, 0.4f, 1.0f};

// Gives up every connection and asks for the selection screen, which is then built with nothing chosen.
void leave_for_selection(engine::Commands& commands,
                         engine::Query<engine::Entity, engine::With<engine::net::NetClient>>& clients,
                         engine::ResMut<ClientSession>& session,
                         engine::ResMut<engine::NextState<ClientScreen>>& next_screen) {
    for (auto [client] : clients) zandrel_network::disconnect_client(commands, client);
    // Both fields are tested through get() and written only when there is something to clear, so a
    // session that is already empty is not written.
    if (session.get().selected_character) session->selected_character.reset();
    if (session.get().joining) session->joining = false;
    next_screen->set(ClientScreen::CharacterSelection);
}

void spawn_banner(engine::Commands& commands, std::string text) {
    engine::ui::Node root;
    root.flex_direction = engine::ui::FlexDirection::Column;
    root.position_type = engine::ui::PositionType::Absolute;
    root.top = engine::ui::Val::px(16.0f);
    root.width = engine::ui::Val::percent(100.0f);
    root.padding = {16.0f, 16.0f, 0.0f, 0.0f};
    root.align_items = engine::ui::Align::Center;
    // The marker sits on the root alone. The text line is its child, so despawning the marked
    // entity with its descendants removes both.
    const engine::Entity banner =
        commands.spawn(RejectionBanner{}, root, engine::ui::GlobalZIndex{kRejectionBannerZIndex}).id();
    engine::ui::Node line;
    line.max_width = engine::ui::Val::percent(100.0f);
    commands.spawn(line, engine::ui::UiText{std::move(text), 30.0f, kBannerText, true, true})
        .set_parent(banner);
}

}  // namespace

// Rewrites the German umlauts and the sharp s as ASCII letter pairs and copies every other byte as
// it is. Two bytes become two letters, so the length stays the same: "Größe" has seven bytes and
// becomes the seven letters "Groesse".
std::string transliterate_umlauts(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // All seven are two-byte UTF-8 sequences led by 0xC3.
        if (static_cast<unsigned char>(text[i]) == 0xC3 && i + 1 < text.size()) {
            // Stays null when the second byte is not in the table. The lead byte is then copied
            // below and its partner in the next pass, so "é" comes through unchanged.
            const char* spelled = nullptr;
            switch (static_cast<unsigned char>(text[i + 1])) {
                case 0x84:
                    spelled = "Ae";
                    break;
                case 0x96:
                    spelled = "Oe";
                    break;
                case 0x9C:
                    spelled = "Ue";
                    break;
                case 0x9F:
                    spelled = "ss";
                    break;
                case 0xA4:
                    spelled = "ae";
                    break;
                case 0xB6:
                    spelled = "oe";
                    break;
                case 0xBC:
                    spelled = "ue";
                    break;
                default:
                    break;
            }
            if (spelled != nullptr) {
                out += spelled;
                // Steps over the second byte; the loop's own increment steps over the lead byte.
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void show_join_rejection(engine::ResMut<zandrel_network::JoinRejection> rejection,
                         engine::ResMut<ClientSession> session,
                         engine::ResMut<engine::NextState<ClientScreen>> next_screen,
                         engine::Commands commands,
                         engine::Query<engine::Entity, engine::With<engine::net::NetClient>> clients,
                         engine::Query<engine::Entity, engine::With<RejectionBanner>> banners) {
    if (!rejection.get().text) return;
    const std::string text = std::move(*rejection->text);
    // A moved-from optional still holds a value, so without this reset the next run would find a
    // text again and reject once more.
    rejection->text.reset();

    // The log gets the text as it arrived; only the banner shows the transliterated form.
    engine::log::error(kConsole, "{}", text);
    for (auto [banner] : banners) commands.despawn_with_descendants(banner);
    leave_for_selection(commands, clients, session, next_screen);
    spawn_banner(commands, transliterate_umlauts(text));
}

void clear_rejection_banner(engine::Commands commands,
                            engine::Query<engine::Entity, engine::With<RejectionBanner>> banners) {
    for (auto [banner] : banners) commands.despawn_with_descendants(banner);
}

// Takes the same way out as a rejection, on the press of R, but leaves no banner behind.
void repick_character(engine::Res<engine::KeyboardInput> keys, engine::ResMut<ClientSession> session,
                      engine::ResMut<engine::NextState<ClientScreen>> next_screen, engine::Commands commands,
                      engine::Query<engine::Entity, engine::With<engine::net::NetClient>> clients) {
    if (!keys->just_pressed(engine::KeyCode::KeyR)) return;
    leave_for_selection(commands, clients, session, next_screen);
}

}  // namespace zandrel_client::presentation
