// The map hash of this build: computed from the generated table by the map generator, or set by the
// build option ZANDREL_MAP_HASH (only this file is recompiled when the option changes).
#include "world_map_hash.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace zandrel_subzandrel::world_map {

#ifdef ZANDREL_MAP_HASH_OVERRIDE
const std::uint64_t MAP_HASH = ZANDREL_MAP_HASH_OVERRIDE;
const bool MAP_HASH_OVERRIDDEN = true;
#else
const std::uint64_t MAP_HASH = GENERATED_TABLE_HASH;
const bool MAP_HASH_OVERRIDDEN = false;
#endif

}  // namespace zandrel_subzandrel::world_map
