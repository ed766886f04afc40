// Embeds the generated world map table (an .incbin of the build tree's file, so the 6 MB never pass
// through the C++ compiler) and holds the reference that every query reads.
#include "zandrel_subzandrel/world_map_table.hpp"

#include "world_map_embed_path.hpp"

// GNU assembler on an ELF target; a PE/COFF build would name the section .rdata instead.
asm(".pushsection .rodata\n"
    ".balign 64\n"
    ".globl zandrel_world_map_table_bytes\n"
    ".type zandrel_world_map_table_bytes, @object\n"
    "zandrel_world_map_table_bytes:\n"
    ".incbin \"" ZANDREL_WORLD_MAP_BIN
    "\"\n"
    ".size zandrel_world_map_table_bytes, . - zandrel_world_map_table_bytes\n"
    ".popsection\n");

extern "C" const std::uint8_t zandrel_world_map_table_bytes[zandrel_map_data::dimensions::TABLE_BYTES];

namespace zandrel_subzandrel::world_map {

namespace {
const std::uint8_t* active_table = zandrel_world_map_table_bytes;
}  // namespace

Table built_in_table() {
    return Table(zandrel_world_map_table_bytes, zandrel_map_data::dimensions::TABLE_BYTES);
}

Table table() { return Table(active_table, zandrel_map_data::dimensions::TABLE_BYTES); }

TestTableOverride::TestTableOverride(Table replacement) : previous_(active_table) {
    active_table = replacement.data();
}

TestTableOverride::~TestTableOverride() { active_table = previous_; }

}  // namespace zandrel_subzandrel::world_map
