/*
 * Checks how a device locale becomes a language and how a string or pack title is looked up in
 * that language, with its fallbacks. Most tests run on a small table with deliberate gaps that
 * SetUp writes and loads; one loads the shipped table instead. The table and currentLocaleShort
 * are global, so a test sets the language before it asks for text, and TearDown loads the shipped
 * table again.
 */
#include "Classes/Translation.hpp"

#include "Configs/TranslationConfig.hpp"
#include "GameTestEnv.hpp"

#include <fstream>

namespace game::test {

class TranslationTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        auto file = dataDir / "strings.json";
        // The gaps matter: "best" has no Korean, "yes" has English only, and the second pack has
        // neither English nor Portuguese, so each leads into a different fallback.
        std::ofstream(file) << R"({
            "car": {"start": {"en": "Start", "pt": "Iniciar", "ko": "시작"},
                    "best": {"en": "Best", "pt": "Melhor"}},
            "rating": {"yes": {"en": "Yes"}},
            "packs": {"se.quorvel.trundlewop": {"en": "Brummo", "pt": "Brummo PT"},
                      "pack.notitle": {"de": "Nur Deutsch"}}})";
        ASSERT_TRUE(TranslationConfig::loadFrom(file));
        // The tests look for DEBUG lines, so the level has to let them through.
        LOGGER.setLogLevel(LogLevel::Dump);
    }
    void TearDown() override {
        TranslationConfig::load();
        GameTest::TearDown();
    }
};

TEST_F(TranslationTest, LocaleChoosesTheLanguage) {
    // Brazil gets its own code "br", apart from "pt". Chinese is known only for tw and cn, so
    // zh_hk falls to English, as do both Norwegian locales. Upper case, a hyphen and an encoding
    // suffix make no difference, and input too short to hold a language gives "en".
    const std::pair<const char*, const char*> cases[] = {
        {"en_gb", "en"},    {"pt_br", "br"}, {"pt_pt", "pt"},          {"in_id", "id"}, {"zh_tw", "zh_tw"},
        {"zh_cn", "zh_cn"}, {"zh_hk", "en"}, {"nb_no", "en"},          {"no_no", "en"}, {"ko_kr", "ko"},
        {"en_US", "en"},    {"pt-BR", "br"}, {"zh_TW.UTF-8", "zh_tw"}, {"", "en"},      {"x", "en"},
    };
    for (auto [locale, language] : cases)
        EXPECT_EQ(Translation::chooseLanguage(locale), language) << locale;
    EXPECT_TRUE(logged("DEBUG: [System] Language: zh_tw"));

    device().locale = "ko_KR";
    Translation::load();
    EXPECT_EQ(currentLocaleShort, "ko");
}

TEST_F(TranslationTest, GetStringFallsBackToEnglishAndReadsPortugueseForBrazil) {
    currentLocaleShort = "ko";
    EXPECT_EQ(Translation::getString(146), "시작");
    lines.clear();
    EXPECT_EQ(Translation::getString(148), "Best");
    EXPECT_TRUE(logged("DEBUG: [Localization] Warning: Translation not found at index: 148"));

    // Brazil reads the Portuguese text, here "Iniciar". Id 3 has no Portuguese either, so the
    // lookup goes on to English. A language passed in overrides the current one.
    currentLocaleShort = "br";
    EXPECT_EQ(Translation::getString(146), "Iniciar");
    EXPECT_EQ(Translation::getString(146, "en"), "Start");
    EXPECT_EQ(Translation::getString(3), "Yes");
    EXPECT_EQ(Translation::getStringFromPackage("se.quorvel.trundlewop"), "Brummo")
        << "no br to pt for packs";
    EXPECT_EQ(Translation::getStringFromPackage("se.quorvel.trundlewop", "pt"), "Brummo PT");
}

TEST_F(TranslationTest, PackTitlesOfUnknownOrUntitledPacks) {
    EXPECT_EQ(Translation::getStringFromPackage("no.such.pack"), "???");
    EXPECT_TRUE(logged("!WARN: [Localization] Package name not found!"));
    EXPECT_EQ(Translation::getStringFromPackage("pack.notitle"), "pack.notitle");
    EXPECT_EQ(Translation::getStringFromPackage("pack.notitle", "de"), "Nur Deutsch");
    EXPECT_EQ(Translation::getString(999), "");
}

TEST_F(TranslationTest, TheShippedTableHasEnglishForEveryIdTheGameUses) {
    ASSERT_TRUE(TranslationConfig::load());
    currentLocaleShort = "en";
    int ids = 0;
    for (int id = 1; id < 200; ++id) {
        if (!Translation::keyOf(id) || id == 100) continue;
        ++ids;
        EXPECT_FALSE(Translation::getString(id).empty()) << id;
    }
    // Guards the loop above, which would pass without checking anything if keyOf knew no ids.
    EXPECT_EQ(ids, 50); // the ids of the string table plus the race's level-error toast (20)
    EXPECT_FALSE(logged("Translation not found"));
    EXPECT_EQ(Translation::getStringFromPackage("se.quorvel.trundlewop"), "Brummo");
    EXPECT_EQ(Translation::getStringFromPackage("se.quorvel.trundlewop2"), "Brummo 2");

    // Pack titles have their own languages: Korean, Arabic, Indonesian and Brazilian devices read the
    // English title, the others their own.
    for (const char* language : {"ko", "ar", "id", "br"}) {
        currentLocaleShort = language;
        // Without this, a warning logged for the previous language would satisfy the check.
        lines.clear();
        EXPECT_EQ(Translation::getStringFromPackage("se.quorvel.trundlewop2"), "Brummo 2") << language;
        EXPECT_TRUE(logged("Warning: Translation not found for pack: se.quorvel.trundlewop2")) << language;
    }
    for (const char* language : {"ja", "es", "no", "de", "ru", "zh_tw", "fr", "pt", "it", "nl", "tr", "da",
                                 "cs", "zh_cn", "pl", "sv"}) {
        currentLocaleShort = language;
        lines.clear();
        EXPECT_FALSE(Translation::getStringFromPackage("se.quorvel.trundlewop").empty()) << language;
        EXPECT_FALSE(logged("Translation not found")) << language;
    }
}

TEST_F(TranslationTest, AMissingTableLogsAndAnswersEmpty) {
    EXPECT_FALSE(TranslationConfig::loadFrom(dataDir / "missing.json"));
    EXPECT_TRUE(logged("!ERR : [Localization] String table missing:"));
    // SetUp had loaded a text for 146, so the empty answer shows that a failed load also drops the
    // earlier table.
    EXPECT_EQ(Translation::getString(146), "");
}

} // namespace game::test
