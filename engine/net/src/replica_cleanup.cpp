// The observer that takes a client entity's replicas along when it is despawned.
#include "engine/net/replica_cleanup.hpp"

#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"

namespace engine::net {

void despawn_replicas_with_client(App& app) {
    // NetClient leaves a client entity only with the entity itself.
    app.add_observer([](Observed<ComponentRemoved<NetClient>> removed, World& world) {
        const auto* receiver = world.get<ReplicationReceiver>(removed.target());
        if (receiver == nullptr) return;
        std::vector<Entity> replicas;
        receiver->entities.for_each([&](Entity, Entity client) { replicas.push_back(client); });
        // Deferred, so the client entity's own despawn finishes first; replicas the game already
        // despawned are no error.
        Commands commands = world.commands();
        for (const Entity e : replicas) commands.despawn_with_descendants(e);
    });
}

}  // namespace engine::net
