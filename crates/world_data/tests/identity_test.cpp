// CharacterId: what from_text accepts, and the display label with full Unicode upper-casing.
#include <gtest/gtest.h>

#include <unicode/uloc.h>

#include <string>

#include "zandrel_world_data/identity.hpp"

namespace zandrel_world_data::identity {
namespace {

TEST(CharacterId, NewRefusesOnlyTheEmptyText) {
    EXPECT_FALSE(CharacterId::from_text(std::string_view{}).has_value());
    EXPECT_FALSE(CharacterId::from_text(std::string{}).has_value());
    for (const char* text : {" ", "hammerer", "The_Mirror ", "\xFF"}) {
        auto borrowed = CharacterId::from_text(std::string_view(text));
        auto owned = CharacterId::from_text(std::string(text));
        ASSERT_TRUE(borrowed.has_value()) << text;
        ASSERT_TRUE(owned.has_value()) << text;
        EXPECT_EQ(borrowed->text(), text);
        EXPECT_EQ(*borrowed, *owned);
    }
    EXPECT_NE(*CharacterId::from_text("mage"), *CharacterId::from_text("Mage"));
}

TEST(CharacterId, LabelUpperCasesTheFirstCharacterOfEachPiece) {
    struct Case {
        const char* key;
        const char* label;
    };
    const Case cases[] = {
        {"the_mirror", "The Mirror"},
        {"hammerer", "Hammerer"},
        {"zafire", "Zafire"},
        {"_", " "},
        {"a__b", "A  B"},
        {"mage_", "Mage "},
        {"_mage", " Mage"},
        {"MAGE_of_the_NORTH", "MAGE Of The NORTH"},
        {"rOGUE", "ROGUE"},                // the rest of a piece is not lower-cased
        {"\xC3\xA9lise", "\xC3\x89lise"},  // é → É
        {"\xC3\x9F"
         "b",
         "SSb"},                                         // ß → SS, a full mapping of two characters
        {"\xC5\x89x", "\xCA\xBCNx"},                     // ŉ → ʼN
        {"\xEF\xAC\x80_x", "FF X"},                      // the ligature ﬀ → FF
        {"1st_9", "1st 9"},                              // no case: unchanged
        {"\xF0\x9F\x98\x80_ok", "\xF0\x9F\x98\x80 Ok"},  // outside the BMP
        {"\xFF"
         "abc_def",
         "\xFF"
         "abc Def"},  // not UTF-8: shown as it stands
    };
    for (const Case& c : cases) EXPECT_EQ(CharacterId::from_text(c.key)->label(), c.label) << c.key;
}

TEST(CharacterId, LabelIgnoresTheProcessLocale) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string previous = uloc_getDefault();
    uloc_setDefault("tr_TR", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Under Turkish rules "i" would become a dotted capital İ.
    const std::string label = CharacterId::from_text("ice_wizard")->label();
    uloc_setDefault(previous.c_str(), &status);
    EXPECT_EQ(label, "Ice Wizard");
}

}  // namespace
}  // namespace zandrel_world_data::identity
