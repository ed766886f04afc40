// A failed join shown to the player: logged, the connection dropped, back to the selection screen with the
// reason as a banner on top; and the re-pick key R, the same way back without a banner.
#pragma once

#include <string>
#include <string_view>

#include "engine/ecs/fwd.hpp"
#include "engine/net/client.hpp"
#include "engine/window/keys.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_network/client_transport.hpp"

namespace zandrel_client::presentation {

// The banner's root UI node.
struct RejectionBanner {};

// Above the selection screen, which is built after the banner, and below the frame counter.
inline constexpr std::int32_t kRejectionBannerZIndex = 500;

// The banner's font has no umlauts or ß: each becomes its two-letter spelling; everything else stays.
std::string transliterate_umlauts(std::string_view text);

// Takes a waiting rejection text, logs it for the player, gives up every connection, returns to the
// selection screen with nothing chosen and shows the text as the one banner.
void show_join_rejection(engine::ResMut<zandrel_network::JoinRejection> rejection,
                         engine::ResMut<session::ClientSession> session,
                         engine::ResMut<engine::NextState<session::ClientScreen>> next_screen,
                         engine::Commands commands,
                         engine::Query<engine::Entity, engine::With<engine::net::NetClient>> clients,
                         engine::Query<engine::Entity, engine::With<RejectionBanner>> banners);

// On entering the game: a banner from an earlier rejection goes.
void clear_rejection_banner(engine::Commands commands,
                            engine::Query<engine::Entity, engine::With<RejectionBanner>> banners);

// R gives up every connection and returns to the selection screen with nothing chosen.
void repick_character(engine::Res<engine::KeyboardInput> keys, engine::ResMut<session::ClientSession> session,
                      engine::ResMut<engine::NextState<session::ClientScreen>> next_screen,
                      engine::Commands commands,
                      engine::Query<engine::Entity, engine::With<engine::net::NetClient>> clients);

}  // namespace zandrel_client::presentation
