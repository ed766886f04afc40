// Placeholders of the presentation systems still being written: each does nothing.
#include "pending_systems.hpp"

namespace zandrel_client::jump_hud {
void cleanup_jump_hud() {}
void sync_jump_hud() {}
}  // namespace zandrel_client::jump_hud

namespace zandrel_client::portal_hud {
void cleanup_portal_hud() {}
void attach_deform_pivots() {}
void animate_suction() {}
void emit_suction_particles() {}
void move_suction_particles() {}
void waver_ghost_veil() {}
void render_new_portals() {}
void animate_portals() {}
void sync_portal_hud() {}
void sync_ghost_hud() {}
void hide_ghost_casters() {}
}  // namespace zandrel_client::portal_hud

namespace zandrel_client::arena {
void cleanup_arenas() {}
void sync_arenas() {}
}  // namespace zandrel_client::arena
