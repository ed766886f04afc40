# Where the content generator writes the world catalog and the 62 packages, and their file names. Read
# by tools/content_gen (which writes them) and by the content library (which embeds them): both need
# the list at configure time, before the files exist.
set(ZANDREL_GENERATED_CONTENT_DIR ${CMAKE_BINARY_DIR}/generated/content)
set(zandrel_generated_content_assets
  character/archerf character/archerm character/ashen character/barde character/bardef character/chantres
  character/conjurer character/glavia character/glavier character/hammera character/hammerer character/mage
  character/monk character/rogua character/rogue character/sorcerer character/the_mirror character/warrior
  character/wizard character/zafire
  items/antidote items/bandage items/bell items/cream items/potion items/vial items/waterpot
  props/ankh props/box props/card props/cloud props/coin props/lightning_bolt props/totem_of_life
  props/totem_of_mana props/totem_of_time props/tree
  symbols/heart symbols/orb symbols/plus symbols/snow symbols/star
  terrain/cobblestone01 terrain/grass terrain/grass01 terrain/grass02 terrain/grass03 terrain/grass04
  terrain/river terrain/river01 terrain/river02 terrain/river03
  weapons/arrow weapons/bomb weapons/bow weapons/dagger weapons/fist weapons/hammer weapons/needle
  weapons/stone weapons/throwing_knife weapons/throwing_star)
set(ZANDREL_GENERATED_CONTENT_PACKAGES "")
foreach(asset IN LISTS zandrel_generated_content_assets)
  list(APPEND ZANDREL_GENERATED_CONTENT_PACKAGES ${ZANDREL_GENERATED_CONTENT_DIR}/packages/${asset}.json)
endforeach()
