// Replicas go with their connection: despawning a client entity despawns every entity its replication
// receiver mapped, so nothing of a left server lingers (a connection that merely drops keeps them).
#pragma once

#include "engine/ecs/fwd.hpp"

namespace engine::net {

void despawn_replicas_with_client(App& app);

}  // namespace engine::net
