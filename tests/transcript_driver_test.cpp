#include "tools/transcript_driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/key_script.h"

namespace imcalc {
namespace {

using Kind = ScriptItem::Kind;

TEST(KeyScript, EscapesAndNamedKeys) {
  const auto items = parse_key_script("a\n\r\\\\\\b\\t\\g\\x0D\\{F1}\\{F12}\\{Delete}\\{Wait 0.5}");
  ASSERT_EQ(items.size(), 11u);
  const std::uint8_t bytes[] = {'a', 13, '\\', 8, 9, 7, 13};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(items[i].key, Key::character(bytes[i])) << i;
  EXPECT_EQ(items[7].key, Key::scan(59));
  EXPECT_EQ(items[8].key, Key::scan(134));
  EXPECT_EQ(items[9].key, Key::scan(83));
  EXPECT_EQ(items[10].kind, Kind::wait);
  EXPECT_EQ(items[10].wait_ms, 500);
}

TEST(KeyScript, BadScriptsNameTheirPosition) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"ab\\q", "line 1, column 3"},
      {"\n\\{Nope}", "line 2, column 1"},
      {"\\x4", "line 1, column 1"},
      {"\\{Wait x}", "seconds"},
      {"\\{Ahead}a\\{Screen}\\{/Ahead}", "inside"},
      {"\\{Ahead}\\{Wait 1}\\{/Ahead}", "inside"},
      {"\\{Ahead}a", "never closed"},
      {"\\{/Ahead}", "without"},
      {"\\", "end"},
  };
  for (const auto& c : cases) {
    try {
      parse_key_script(c.script);
      ADD_FAILURE() << c.script;
    } catch (const ScriptError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.script << ": " << error.what();
    }
  }
}

std::string transcript_of(const std::string& script) {
  std::ostringstream out;
  TranscriptDriver driver(script, out, std::nullopt);
  EXPECT_EQ(driver.run(), 0);
  return out.str();
}

TEST(TranscriptDriver, AButtonWithNoBoxShowingIsAScriptError) {
  std::ostringstream out;
  TranscriptDriver driver("\\{Yes}", out, std::nullopt);
  EXPECT_THROW(driver.run(), ScriptError);
}

TEST(TranscriptDriver, AnEmptyScriptWaitsAtTheBanner) {
  const std::string transcript = transcript_of("");
  EXPECT_EQ(transcript.rfind("--- waiting\n--- screen row=25 col=56 held=0 cursor=shown", 0), 0u);
}

// Two blocks in a row: the second is pressed only when the last key of the first has been
// taken, so the fifteen-key buffer never holds both and no key of either is lost.
TEST(TranscriptDriver, EachAheadBlockWaitsForTheKeyBeforeItToBeTaken) {
  const std::string transcript =
      transcript_of("\\{Ahead}aaaaaaaaaaaaa\n\\{/Ahead}\\{Ahead}bb\n\\{/Ahead}\\{Screen}");
  EXPECT_NE(transcript.find("--- screen row=3 col=28"), std::string::npos) << transcript;
}

// A block after a screen point is pressed at the next key wait, and is all that this wait
// gets: the screen after it waits until the program has taken its keys and asks again.
TEST(TranscriptDriver, AScreenAfterABlockWaitsForTheProgramToAskAgain) {
  const std::string transcript = transcript_of("\\{Screen}\\{Ahead}\n\\{/Ahead}\\{Screen}");
  // The banner waits on row 25, the introduction on row 16.
  EXPECT_EQ(transcript.rfind("--- screen row=25 col=56", 0), 0u) << transcript;
  EXPECT_NE(transcript.find("--- screen row=16 col=51"), std::string::npos) << transcript;
}

TEST(TranscriptDriver, AheadKeysBeyondFifteenAreDropped) {
  // Sixteen keys pressed at once: the buffer keeps fifteen.
  const std::string transcript = transcript_of("\\{Ahead}1234567890ABCDEF\\{/Ahead}\\{Screen}");
  EXPECT_NE(transcript.find("TO CONTINUE* 1234567890ABCDE "), std::string::npos) << transcript;
}

}  // namespace
}  // namespace imcalc
