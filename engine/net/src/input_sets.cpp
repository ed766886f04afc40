// Ordering of the per-tick input steps.
#include "engine/net/input_sets.hpp"
#include "engine/ecs/ecs.hpp"

namespace engine::net {

// Makes input writing run before input buffering in FixedPreUpdate, and skips both during an
// active rollback; without a Rollback resource they run.
void configure_input_sets(App& app) {
    app.configure_sets(FixedPreUpdate, chain(InputSet::WriteClientInputs, InputSet::BufferClientInputs)
                                           .run_if([](OptionRes<Rollback> rollback) {
                                               return !rollback || !rollback->active;
                                           }));
}

}  // namespace engine::net
