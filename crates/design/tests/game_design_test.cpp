// Loading the design documents: the embedded ones and their profiles, which failure wins when several
// documents are wrong, the profile builder's own errors and the diagnostic form of DesignError.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "zandrel_design/game_design.hpp"

namespace {

using namespace zandrel_design;

// Own copies of the eleven embedded texts that a test can spoil one by one.
struct Texts {
    // The constructor, enum Doc and the positional DesignTexts initialisers below all rely on this
    // one index order, from hammer at 0 to mass at 9 and health at 10. Reordering one of them
    // alone would put texts in the wrong slots.
    std::array<std::string, 11> docs;

    // Starting from the embedded texts, which the first test expects to load, means that a later
    // failure comes from the edit a test made.
    Texts() {
        const DesignTexts e = DesignTexts::embedded();
        docs = {std::string(e.hammer),     std::string(e.hammer_strike),  std::string(e.hammerer),
                std::string(e.zafire),     std::string(e.sorcerer),       std::string(e.mage),
                std::string(e.eye_beams),  std::string(e.portal),         std::string(e.ground_look),
                std::string(e.mass_model), std::string(e.health_geometry)};
    }
    // Unscoped on purpose of use: the enumerators convert directly to indexes into docs.
    enum Doc { hammer, strike, hammerer, zafire, sorcerer, mage, eye_beams, portal, ground, mass, health };

    // Replaces the first occurrence of `from` in one document.
    Texts& replace(Doc doc, std::string_view from, std::string_view to) {
        const std::size_t at = docs[doc].find(from);
        // Reports a search text that has gone missing from the embedded document; otherwise a test
        // could go on with an unspoiled text. The guard on the next line is still needed because
        // std::string::replace throws when given npos as its position.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) docs[doc].replace(at, from.size(), to);
        return *this;
    }
    // Readable but failing its check: an unexpected layout version.
    Texts& spoil(Doc doc) {
        // The four character documents are at layout version 2, the other seven at 1. The search
        // text has to match the current version, so raising a document's version means updating
        // this choice. Version 9 is still a number, so reading succeeds and the later check fails.
        const bool two = doc == hammerer || doc == zafire || doc == sorcerer || doc == mage;
        return replace(doc, two ? "\"schema_version\": 2" : "\"schema_version\": 1", "\"schema_version\": 9");
    }
    // Returns an empty string when loading succeeds, which is why the tables below use "" for
    // cases expected to pass.
    std::string error() const {
        auto design = load(DesignTexts{docs[0], docs[1], docs[2], docs[3], docs[4], docs[5], docs[6], docs[7],
                                       docs[8], docs[9], docs[10]});
        return design ? "" : design.error().text();
    }
};

// Takes the value without checking the result, so pass only texts that from_text accepts.
CharacterId id(const char* text) { return CharacterId::from_text(text).value(); }

TEST(GameDesign, EmbeddedDocumentsLoadWithFourProfiles) {
    auto design = load_embedded();
    // Stops the test here on failure, because the lines below dereference the result.
    ASSERT_TRUE(design) << design.error().text();
    const std::map<CharacterId, CharacterProfile> expected{
        {id("hammerer"), {{"HammerStrike"}, "hammer"}},
        {id("zafire"), {{"Jump", "Fly"}, std::nullopt}},
        {id("sorcerer"), {{"Blink", "Teleport", "Portal"}, std::nullopt}},
        {id("mage"), {{"EyeBeams"}, std::nullopt}},
    };
    // Compares whole maps, so an extra or missing profile fails as well as a wrong one.
    EXPECT_EQ(design->profiles, expected);
    EXPECT_EQ(design->mass_model.characters.size(), 14u);
    // Positions 5 and 7 in the character list are fixed by the embedded mass document; reordering
    // its characters breaks these lines even if the contents stay the same.
    EXPECT_EQ(design->mass_model.characters[5].equipped_weapon_asset_keys,
              std::vector<std::string>{"hammer"});
    EXPECT_EQ(design->mass_model.weapons.size(), 1u);
    EXPECT_EQ(design->mass_model.weapons[0].components.size(), 6u);
    EXPECT_EQ(design->mass_model.characters[7].components.size(), 14u) << "monk";
    EXPECT_EQ(design->health_geometry.characters.size(), 14u);
    // Must be an ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(design->health_geometry.character("the_mirror"), nullptr);
    EXPECT_EQ(design->health_geometry.character("the_mirror")->components, std::vector<std::string>{"frame"});
}

// The mage and eye-beam checks share one message, so it is expected twice: first with both
// spoiled, then with the mage mended. The steps therefore do not show which of those two is
// checked first.
TEST(GameDesign, ChecksRunInTheirFixedOrder) {
    Texts texts;
    for (auto doc : {Texts::hammer, Texts::strike, Texts::hammerer, Texts::zafire, Texts::sorcerer,
                     Texts::mage, Texts::eye_beams, Texts::portal, Texts::ground, Texts::mass, Texts::health})
        texts.spoil(doc);
    // Mending one document at a time brings up the next failure in the loader's order.
    const std::pair<std::function<void(Texts&)>, const char*> steps[] = {
        {[](Texts&) {}, "Hammer design is invalid"},
        {[](Texts& t) {
             // Swaps the spoiled hammer for one that passes its own check but names the wrong
             // ability. The next expected error is still the strike's, and the mismatch appears
             // once the strike is mended, which shows that the cross-check comes after both single
             // checks.
             t.docs[Texts::hammer] =
                 Texts().replace(Texts::hammer, "\"HammerStrike\"", "\"EyeBeams\"").docs[0];
         },
         "HammerStrike design is invalid"},
        {[](Texts& t) { t.docs[Texts::strike] = Texts().docs[Texts::strike]; },
         "Hammer abilities must reference HammerStrike exactly once"},
        {[](Texts& t) { t.docs[Texts::hammer] = Texts().docs[Texts::hammer]; }, "Hammerer design is invalid"},
        {[](Texts& t) { t.docs[Texts::hammerer] = Texts().docs[Texts::hammerer]; },
         "Zafire design is invalid"},
        {[](Texts& t) { t.docs[Texts::zafire] = Texts().docs[Texts::zafire]; }, "Sorcerer design is invalid"},
        {[](Texts& t) { t.docs[Texts::sorcerer] = Texts().docs[Texts::sorcerer]; },
         "Mage eye-beam design is invalid"},
        {[](Texts& t) { t.docs[Texts::mage] = Texts().docs[Texts::mage]; },
         "Mage eye-beam design is invalid"},
        {[](Texts& t) { t.docs[Texts::eye_beams] = Texts().docs[Texts::eye_beams]; },
         "Portal design is invalid"},
        {[](Texts& t) { t.docs[Texts::portal] = Texts().docs[Texts::portal]; }, "ground look is invalid"},
        {[](Texts& t) { t.docs[Texts::ground] = Texts().docs[Texts::ground]; },
         "health geometry design is invalid"},
        {[](Texts& t) { t.docs[Texts::health] = Texts().docs[Texts::health]; }, "mass design is invalid"},
        {[](Texts& t) { t.docs[Texts::mass] = Texts().docs[Texts::mass]; }, ""},
    };
    // The same texts object is carried through the steps, so mends add up and the order of the
    // table matters. The final empty message shows that nothing is left spoiled.
    for (const auto& [mend, message] : steps) {
        mend(texts);
        EXPECT_EQ(texts.error(), message);
    }
}

TEST(GameDesign, ReadFailuresWinAndNameTheirDocument) {
    const std::pair<Texts::Doc, const char*> prefixes[] = {
        {Texts::hammer, "cannot parse hammer design: "},
        {Texts::strike, "cannot parse HammerStrike design: "},
        {Texts::hammerer, "cannot parse hammerer design: "},
        {Texts::zafire, "cannot parse Zafire design: "},
        {Texts::sorcerer, "cannot parse Sorcerer design: "},
        {Texts::mage, "cannot parse Mage design: "},
        {Texts::eye_beams, "cannot parse EyeBeams design: "},
        {Texts::portal, "cannot parse Portal design: "},
        {Texts::ground, "cannot parse ground look: "},
        {Texts::mass, "cannot parse mass design: "},
        {Texts::health, "cannot parse health geometry design: "},
    };
    for (const auto& [doc, prefix] : prefixes) {
        // An invalid hammer does not matter: every document is read before any is checked.
        Texts texts;
        texts.spoil(Texts::hammer);
        // A stray bracket after the complete JSON value makes the text unreadable, unlike spoil,
        // which leaves it readable. For the hammer itself both edits land in one document and the
        // read failure is still the one reported.
        texts.docs[doc] += "]";
        EXPECT_TRUE(texts.error().starts_with(prefix)) << texts.error();
    }
    // Of two unreadable documents the earlier one is reported, with the reader's description.
    Texts two;
    // These edits keep the JSON well formed and put wrong types in it. The portal is changed
    // first, yet the mage is reported, so the result follows the loader's order and not the order
    // of the edits.
    two.replace(Texts::portal, "\"Portal\"", "7").replace(Texts::mage, "0.25", "\"wide\"");
    EXPECT_EQ(two.error(),
              "cannot parse Mage design: invalid type: string \"wide\", expected f32 at "
              "laser_width_to_eye_width_ratio");
    // The reader quotes the byte it stopped at; a byte that is not UTF-8 reaches the text escaped.
    Texts not_utf8;
    // The inserted string opens at column 7 and the bad byte follows at column 8, the position the
    // expected message gives. This relies on the brace being the first character of the document.
    not_utf8.replace(Texts::hammer, "{", "{\"x\": \"\xff\", ");
    // Keeps the whole error because both text() and debug() are checked; Texts::error would give
    // the text alone. The lambda returns by value, so the error outlives the temporary result it
    // came from.
    const auto load_error = [&] {
        const auto& d = not_utf8.docs;
        return load(DesignTexts{d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10]}).error();
    }();
    EXPECT_EQ(
        load_error.text(),
        "cannot parse hammer design: parse error at line 1, column 8: syntax error while parsing value - "
        "invalid string: ill-formed UTF-8 byte; last read: '\"\\xff' (line 1, column 9)");
    // The text already contains the four characters of the escaped byte. The diagnostic form
    // escapes that backslash again, and the quote before it, so a single backslash in text()
    // appears as two here.
    EXPECT_EQ(load_error.debug(),
              "DesignError(\"cannot parse hammer design: parse error at line 1, column 8: syntax error while "
              "parsing value - invalid string: ill-formed UTF-8 byte; last read: '\\\"\\\\xff' (line 1, "
              "column 9)\")");
    // Mass comes before health in the document order, but its check runs after health's. The order
    // of checks is thus not the order in which read failures are reported.
    Texts health_and_mass;
    health_and_mass.spoil(Texts::health).spoil(Texts::mass);
    EXPECT_EQ(health_and_mass.error(), "health geometry design is invalid");
}

TEST(GameDesign, ProfilesOnlyKnowTheGamesAbilitiesAndWeapon) {
    // An empty error means that the edited documents are expected to load.
    struct Case {
        Texts::Doc doc;
        const char* from;
        const char* to;
        const char* error;
    };
    // Covers both layers of checking. A repeated HammerStrike fails the hammer's own check, while
    // an added EyeBeams passes it and fails the cross-check. Ability names must match exactly, so
    // 'portal' is unknown, but a character may list another character's ability, as the zafire
    // does with HammerStrike and EyeBeams.
    const Case cases[] = {
        {Texts::hammer, "[\"HammerStrike\"]", "[\"HammerStrike\", \"EyeBeams\"]",
         "Hammer abilities must reference HammerStrike exactly once"},
        {Texts::hammer, "[\"HammerStrike\"]", "[\"HammerStrike\", \"HammerStrike\"]",
         "Hammer design is invalid"},
        {Texts::zafire, "\"Fly\"", "\"Swim\"", "zafire references unknown ability 'Swim'"},
        {Texts::zafire, "\"Fly\"", "\"HammerStrike\", \"EyeBeams\"", ""},
        {Texts::sorcerer, "\"Portal\"", "\"portal\"", "sorcerer references unknown ability 'portal'"},
        {Texts::hammerer, "\"hammer\"", "\"sword\"", "hammerer equips unknown weapon 'sword'"},
        {Texts::hammerer, "\"asset_key\": \"hammerer\"", "\"asset_key\": \"zafire\"",
         "Hammerer design is invalid"},
        {Texts::zafire, "\"Fly\"]", "\"Fly\"], \"equipped_weapon_asset_key\": \"sword\"", ""},
        {Texts::mage, "\"schema_version\": 2", "\"schema_version\": 1", "Mage eye-beam design is invalid"},
        {Texts::eye_beams, "\"forced_release_seconds\": 4.0", "\"forced_release_seconds\": 2.0",
         "Mage eye-beam design is invalid"},
    };
    for (const Case& c : cases) {
        // Fresh texts for each case keep one edit from affecting the next.
        Texts texts;
        texts.replace(c.doc, c.from, c.to);
        EXPECT_EQ(texts.error(), c.error) << c.to;
    }
    // A weapon in the zafire's document is checked for form only and does not reach its profile.
    Texts armed;
    armed.replace(Texts::zafire, "\"Fly\"]", "\"Fly\"], \"equipped_weapon_asset_key\": \"hammer\"");
    auto design = load(DesignTexts{armed.docs[0], armed.docs[1], armed.docs[2], armed.docs[3], armed.docs[4],
                                   armed.docs[5], armed.docs[6], armed.docs[7], armed.docs[8], armed.docs[9],
                                   armed.docs[10]});
    ASSERT_TRUE(design);
    // The parsed document keeps the weapon while the profile built from it has none, so code that
    // wants to know what is equipped gets different answers from the two.
    EXPECT_EQ(design->zafire.equipped_weapon_asset_key, "hammer");
    EXPECT_EQ(design->profiles.at(id("zafire")).equipped_weapon_asset_key, std::nullopt);
}

TEST(GameDesign, CharacterProfilesCalledDirectly) {
    const std::vector<std::string> strike{"HammerStrike"}, none{}, jump{"Jump"};
    const std::set<std::string, std::less<>> abilities{"HammerStrike", "Jump"}, weapons{"hammer"};
    // The known abilities can be replaced per call, while the known weapons stay fixed at
    // "hammer". Like Texts::error, it gives an empty string on success.
    const auto error_of = [&](std::vector<ProfileEntry> entries,
                              const std::set<std::string, std::less<>>& known = {"HammerStrike", "Jump"}) {
        auto profiles = character_profiles(entries, known, weapons);
        return profiles ? std::string() : profiles.error().text();
    };
    // The two entries differ in abilities and weapon, so the repeated key alone is enough for the
    // error.
    EXPECT_EQ(error_of({{"a", strike, "hammer"}, {"a", jump, std::nullopt}}),
              "duplicate character design 'a'");
    EXPECT_EQ(error_of({{"", none, std::nullopt}}), "character asset key must not be empty");
    // This entry has two faults, an empty key and an unknown weapon. The message begins with a
    // space because the empty key is printed in front of it.
    EXPECT_EQ(error_of({{"", jump, "sword"}}), " equips unknown weapon 'sword'")
        << "weapon before the empty key";
    // The braces pass an empty set of known abilities; they do not select the default argument.
    // Jump is therefore unknown here, though the default set contains it.
    EXPECT_EQ(error_of({{"b", jump, std::nullopt}}, {}), "b references unknown ability 'Jump'");
    EXPECT_EQ(error_of({{"b", none, std::nullopt}}, {}), "") << "no abilities at all passes";

    // Entries are given as b then a, and the lookup below goes by key, so the test does not depend
    // on their order.
    auto profiles = character_profiles(
        std::vector<ProfileEntry>{{"b", jump, std::nullopt}, {"a", strike, "hammer"}}, abilities, weapons);
    ASSERT_TRUE(profiles);
    EXPECT_EQ(profiles->size(), 2u);
    // The extra parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(profiles->at(id("a")), (CharacterProfile{strike, "hammer"}));
}

TEST(DesignError, DiagnosticFormEscapesTheText) {
    const std::pair<std::string, std::string> cases[] = {
        {"mass design is invalid", R"(DesignError("mass design is invalid"))"},
        {"say \"hi\" \\ there", R"(DesignError("say \"hi\" \\ there"))"},
        {"line\nnext\ttab\r\x01\x7f", R"(DesignError("line\nnext\ttab\r\u{1}\u{7f}"))"},
        {std::string("nul\0byte", 8), R"(DesignError("nul\0byte"))"},
        {"\xc2\x85 and \xc3\xa9", "DesignError(\"\\u{85} and \xc3\xa9\")"},
    };
    for (const auto& [text, debug] : cases) {
        const DesignError error(text);
        // Escaping belongs to debug() alone; text() must return the original bytes, including the
        // zero byte.
        EXPECT_EQ(error.text(), text);
        EXPECT_EQ(error.debug(), debug);
    }
    // Streaming writes the plain text, without the type name, quotes or escapes of the diagnostic
    // form.
    std::ostringstream display;
    display << DesignError("Zandrel design is invalid");
    EXPECT_EQ(display.str(), "Zandrel design is invalid");
}

}  // namespace
