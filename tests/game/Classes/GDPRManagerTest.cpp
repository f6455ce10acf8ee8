/*
 * Checks which locales count as EU for the consent question, and how the consent answer is stored
 * and read back. The locale table needs no environment. The other tests get an empty data
 * directory from the fixture, put a gdpr.json there or leave it out, run init on a new manager and
 * compare its fields and the file. A second manager on the same file plays the next start of the
 * game.
 */
#include "Classes/GDPRManager.hpp"

#include "Classes/Translation.hpp"
#include "GameTestEnv.hpp"
#include "platform/fs/Files.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace game {
namespace {

using json = nlohmann::json;

// The region decides, not the language: sv_SE matches while a bare sv does not. Letter case, a
// dash and an encoding suffix are tolerated. A locale that cannot be read counts as EU, so in
// doubt the player is asked.
TEST(GDPRRegion, LocaleRegionsAgainstTheList) {
    struct Case {
        const char* locale;
        bool eu;
    };
    const Case cases[] = {
        {"de_DE", true},  {"sv_SE", true},       {"el_GR", true},       {"en_GB", true},
        {"is_IS", true},  {"nb_NO", true},       {"de_LI", true},       {"fr_FR", true},
        {"de_at", true},  {"en-IE", true},       {"de_DE.UTF-8", true}, {"el_EL", true},
        {"en_UK", true}, // the list's own spellings still match
        {"en_US", false}, {"de_CH", false},      {"tr_TR", false},      {"sv", false},
        {"ar_SA", false}, {"sr_RS_Latn", false}, {"de_DE_x", false}, // more after the region does not match
        {"", true},       {"??", true},          {"123_45", true},      {"C", true}, // unreadable: asked
    };
    for (const auto& c : cases)
        EXPECT_EQ(GDPRManager::isEuLocale(c.locale), c.eu) << "'" << c.locale << "'";
}

class GDPRManagerTest : public test::GameTest {
  protected:
    platform::fs::Path file() const { return documents() / "gdpr.json"; }
    // With exceptions off, a missing or torn file gives a discarded value, so a test fails at its
    // comparison instead of throwing.
    json saved() const { return json::parse(platform::fs::readFile(file()).value_or(""), nullptr, false); }
    void write(const std::string& text) {
        // The fresh data directory has no Documents folder yet, and ofstream would not create it.
        // The temporary stream closes at the end of its statement, so init finds the whole text.
        platform::fs::makeDirectories(documents());
        std::ofstream(file()) << text;
    }
};

TEST_F(GDPRManagerTest, NewInstallWritesTheDefaults) {
    GDPRManager g;
    g.init();
    EXPECT_EQ(saved(),
              (json{{"consentLevel", -1}, {"consentText", ""}, {"consentBtn0", ""}, {"consentBtn1", ""}}))
        << "no date key while there is no date";
    EXPECT_FALSE(g.have_consent());
    // Set after init on purpose: have_consent must look at the flag on each call and not keep an
    // earlier answer.
    offlineMode = true;
    EXPECT_TRUE(g.have_consent()) << "offline, no consent is needed";
}

TEST_F(GDPRManagerTest, SavedFilesAsTheyAreRead) {
    struct Case {
        const char* name;
        const char* content;
        int level;
        bool haveConsent;
    };
    const Case cases[] = {
        {"level only", R"({"consentLevel": 1})", 1, true},
        {"automatic", R"({"consentLevel": 2, "consentDate": "x", "consentText": "t"})", 2, true},
        {"torn", R"({"consentLevel": 1, "consentTe)", -1, false},
        {"not an object", "[1]", -1, false},
        {"empty", "", -1, false},
        {"wrong type", R"({"consentLevel": "1"})", -1, false},
    };
    for (const auto& c : cases) {
        write(c.content);
        GDPRManager g;
        g.init();
        EXPECT_EQ(g.consentLevel, c.level) << c.name;
        EXPECT_EQ(g.have_consent(), c.haveConsent) << c.name;
        // Compared byte for byte, so even a torn file has to survive init; it is replaced only
        // when a choice is made.
        EXPECT_EQ(platform::fs::readFile(file()).value_or("?"), c.content)
            << c.name << ": reading writes nothing";
    }
    write(R"({"consentLevel": 1})");
    GDPRManager g;
    g.init();
    EXPECT_FALSE(g.consentDate);
    EXPECT_EQ(g.consentText, "");
}

TEST_F(GDPRManagerTest, SetConsentRecordsDateAndTextsAndAnUnreadableFileIsReplaced) {
    Translation::load();
    write("{\"consentLev");
    GDPRManager g;
    g.init();
    // Shows that the torn file gave no level, so the 2 found below can only come from set_consent.
    ASSERT_EQ(g.consentLevel, -1);
    g.set_consent(2);
    json j = saved();
    EXPECT_EQ(j["consentLevel"], 2);
    EXPECT_TRUE(j["consentDate"].is_string() && !j["consentDate"].get<std::string>().empty());
    EXPECT_EQ(j["consentBtn0"], "I agree");
    EXPECT_EQ(j["consentBtn1"], "Learn more");
    EXPECT_NE(j["consentText"].get<std::string>().find("Do you agree?"), std::string::npos);
    GDPRManager again;
    again.init();
    EXPECT_EQ(again.consentLevel, 2);
}

TEST_F(GDPRManagerTest, AFailedWriteIsLoggedAndKeepsTheOldFile) {
    GDPRManager g;
    g.init();
    g.set_consent(1);
    const std::string before = platform::fs::readFile(file()).value_or("");
    // Installed after the first set_consent so that there is a good file to keep. TearDown removes
    // the hook.
    platform::fs::setWriteInterruptHook([](const platform::fs::Path&) { return true; });
    g.set_consent(2);
    EXPECT_TRUE(logged("Could not write gdpr.json"));
    EXPECT_EQ(platform::fs::readFile(file()).value_or(""), before);
}

} // namespace
} // namespace game
