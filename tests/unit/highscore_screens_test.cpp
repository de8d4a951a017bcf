// The name entry driven pass by pass, and the table screen's rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/menu_test_support.h"
#include "tests/support/support.h"
#include "ui/score_screens.h"

using menu_test::same_pixels;

namespace {

// A step of a name-entry script: a character code, or Enter held down.
const int ENTER = -2;
// Backspace reaches name_entry_pass as an ordinary character code, while ENTER stands for a key
// held in the key table.
const int BACKSPACE = 8;

// The texts passed in are plain ASCII. A byte of 0xfe could become -2 where char is signed, and
// would then be taken for ENTER.
std::vector<int> codes(const std::string &text) {
  return std::vector<int>(text.begin(), text.end());
}

// Works on its own copy of a, so calls can be nested to place a Backspace between two typed texts.
std::vector<int> join(std::vector<int> a, const std::vector<int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Drives the name entry through its open, pass and close calls, with no keyboard loop in between.
// Both the held keys and the screen are global, so they are reset before each test.
class NameEntryTest : public testing::Test {
 protected:
  void SetUp() override {
    test_support::release_all_keys();
    clear_bitmap(screen);
  }
  void TearDown() override { test_support::release_all_keys(); }

  // Runs the script; every step but a final Enter must leave the entry open.
  std::string type(const std::vector<int> &script, int score = 1234) {
    char name[PLAYER_NAME_SIZE] = "_";
    NameEntry entry;
    open_name_entry(entry, name, score, font);
    for (int code : script) {
      if (code == ENTER) {
        // Enter is read from the key table and not from the code argument, so this pass gets no
        // character and must still report the end.
        key[KEY_ENTER] = 1;
        EXPECT_TRUE(name_entry_pass(entry, NAME_ENTRY_NO_KEY));
        break;
      }
      EXPECT_FALSE(name_entry_pass(entry, code));
    }
    // The name is read only after the entry is closed, since an entry left empty has its name
    // replaced by "No_name" by then at the latest.
    close_name_entry(entry);
    // Without the release, the next script run in the same test would end on its first pass.
    key[KEY_ENTER] = 0;
    return name;
  }
};

struct NameCase {
  const char *what;
  std::vector<int> script;
  const char *expected;
};

TEST_F(NameEntryTest, TypedKeysMakeTheName) {
  // These are codes that carry no name character. Code 13 is ignored too, because only the held
  // key ends the entry.
  const int arrow_up = 0, escape = 27, enter_code = 13, tab = 9;
  // The limit is nine characters: "abcdefghijkl" gives "abcdefghi", and one Backspace makes room
  // for exactly one more. The code ' ' + 128 is 160, which would turn into a blank, and so an
  // underscore, if the high bit were dropped.
  const NameCase cases[] = {
      {"Enter at once", {ENTER}, "No_name"},
      {"letters, digits, underscore and dash", join(codes("Az09_-"), {ENTER}),
       "Az09_-"},
      {"a blank becomes an underscore", join(codes(" a b"), {ENTER}), "_a_b"},
      {"nine characters, then more ignored",
       join(codes("abcdefghijkl"), {ENTER}), "abcdefghi"},
      {"Backspace frees a place for a new character",
       join(codes("abcdefghi"), join({BACKSPACE}, join(codes("z"), {ENTER}))),
       "abcdefghz"},
      {"Backspace with nothing typed", {BACKSPACE, 'q', ENTER}, "q"},
      {"Backspace after one character, then Enter",
       {'x', BACKSPACE, ENTER},
       "No_name"},
      {"keys without a name character are ignored",
       join({arrow_up, escape, enter_code, tab, '\n', '%', '.', ' ' + 128, 0xe9,
             127},
            {'o', 'k', ENTER}),
       "ok"},
      {"only ignored keys", {arrow_up, escape, '%', ENTER}, "No_name"},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(type(c.script), c.expected);
  }
}

// Both sides of each edge of the accepted set: the letters, the digits, the
// underscore and the dash are taken, their neighbours and the last codes of
// ASCII (a tilde, a DEL) are not.
TEST_F(NameEntryTest, TheEdgesOfTheAcceptedCharacters) {
  const struct {
    int code;
    bool taken;
  } cases[] = {
      {'@', false}, {'A', true},   {'Z', true},  {'[', false}, {'^', false},
      {'_', true},  {'`', false},  {'a', true},  {'z', true},  {'{', false},
      {'~', false}, {0x7f, false}, {',', false}, {'-', true},  {'.', false},
      {'/', false}, {'0', true},   {'9', true},  {':', false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(type({c.code, ENTER}),
              c.taken ? std::string(1, char(c.code)) : "No_name");
  }
}

// The picture a player should see, drawn from the screen's layout.
BITMAP *expected_entry_picture(int score, const char *name) {
  // The caller owns the returned bitmap and has to destroy it.
  BITMAP *bmp = create_bitmap(640, 400);
  clear_bitmap(bmp);
  textprintf_centre_ex(bmp, font, 320, 10, makecol(0, 255, 0), 0, "%s",
                       "Votre score est de");
  // The full stop counts towards the width of the centred text, as does the blank after the name
  // below. Leaving either out would shift the line and break the pixel comparison.
  textprintf_centre_ex(bmp, font, 320, 80, makecol(255, 255, 0), 0, "%i.",
                       score);
  textprintf_centre_ex(bmp, font, 320, 150, makecol(255, 0, 0), 0, "%s",
                       " Votre nom est :");
  // A null name stands for an empty entry, for which no name line is drawn.
  if (name)
    textprintf_centre_ex(bmp, font, 320, 250, makecol(0, 118, 255), 0, "%s ",
                         name);
  return bmp;
}

// Button 1 acts as Enter, but not when held from before the entry opened:
// fire held through the last death must not end it as "No_name".
TEST_F(NameEntryTest, PadButtonOneEndsTheEntryOnlyWhenPressedAfterIt) {
  char name[PLAYER_NAME_SIZE] = "_";
  NameEntry entry;
  open_name_entry(entry, name, 1234, font, PAD_FIRE);
  EXPECT_FALSE(name_entry_pass(entry, NAME_ENTRY_NO_KEY, PAD_FIRE));
  EXPECT_FALSE(name_entry_pass(entry, 'J', PAD_FIRE));
  EXPECT_FALSE(name_entry_pass(entry, 'o', 0));
  EXPECT_FALSE(name_entry_pass(entry, NAME_ENTRY_NO_KEY, PAD_SPECIAL));
  EXPECT_TRUE(name_entry_pass(entry, NAME_ENTRY_NO_KEY, PAD_FIRE));
  close_name_entry(entry);
  EXPECT_STREQ(name, "Jo");
}

TEST_F(NameEntryTest, ScreenShowsScoreAndNameAndBackspaceLeavesNoTrace) {
  char name[PLAYER_NAME_SIZE] = "_";
  NameEntry entry;
  open_name_entry(entry, name, 4321, font);
  struct Step {
    int code;
    const char *shown;  // the name on screen after the next pass
  } steps[] = {{'a', "a"},        {'b', "ab"},      {'c', "abc"},
               {BACKSPACE, "ab"}, {BACKSPACE, "a"}, {BACKSPACE, nullptr}};
  // The buffer starts as "_", yet the first pass must show no name at all.
  EXPECT_FALSE(name_entry_pass(entry, NAME_ENTRY_NO_KEY));
  BITMAP *expected = expected_entry_picture(4321, nullptr);
  EXPECT_TRUE(same_pixels(screen, expected, 0, 0, 640, 400));
  destroy_bitmap(expected);
  for (const Step &step : steps) {
    SCOPED_TRACE(step.code);
    // One pass takes the character and a second, without a key, follows before the comparison, so
    // the result does not depend on whether a pass draws before or after it handles the key.
    EXPECT_FALSE(name_entry_pass(entry, step.code));
    EXPECT_FALSE(name_entry_pass(entry, NAME_ENTRY_NO_KEY));
    // The text is centred, so "ab" starts at a different x than "abc". Comparing the full screen
    // catches remains of the longer name on either side.
    expected = expected_entry_picture(4321, step.shown);
    EXPECT_TRUE(same_pixels(screen, expected, 0, 0, 640, 400));
    destroy_bitmap(expected);
  }
  close_name_entry(entry);
  EXPECT_STREQ(name, "No_name");
}

// The name "%s%n" must appear literally, which shows that names are not used as format strings.
// The row with -3 stays above the one with 0, so a full file is shown in its own order and is not
// sorted.
TEST(HighScoreTable, ShowsTheFiveRowsOfTheFile) {
  test_support::ScratchDir dir;
  test_support::write_file("score.hgs",
                           "900 Ada\n700 %s%n\n500 Cy\n-3 Dee\n0 Eve\n");
  clear_bitmap(screen);
  draw_high_scores(font);
  BITMAP *expected = create_bitmap(640, 400);
  clear_bitmap(expected);
  const char *rows[] = {"Ada - 900 ", "%s%n - 700 ", "Cy - 500 ", "Dee - -3 ",
                        "Eve - 0 "};
  // Rows are 75 pixels apart, from y = 20 for the first to y = 320 for the fifth.
  for (int i = 0; i < 5; i++)
    textprintf_centre_ex(expected, font, 320, 20 + 75 * i, makecol(0, 160, 255),
                         0, "%s", rows[i]);
  EXPECT_TRUE(same_pixels(screen, expected, 0, 0, 640, 400));
  destroy_bitmap(expected);
}

// A missing or unusable font datafile stops the game with a message naming
// it (allegro_message writes to stdout without a display).
TEST(HighScoreScreensDeathTest, MissingFontDatafileStopsWithAMessage) {
  test_support::ScratchDir dir;
  // The exit happens in a child process, so the test itself goes on. Death tests match only what
  // is written to stderr, which is why stdout is redirected there first.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        show_high_scores();
      },
      testing::ExitedWithCode(1), "cannot load bitmap/font.dat");
  // The second half has a file at the right path with unusable contents, and it must stop with the
  // same message as a missing one.
  mkdir("bitmap", 0755);
  test_support::write_file("bitmap/font.dat", "not a datafile");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        char name[PLAYER_NAME_SIZE] = "_";
        enter_player_name(name, 10);
      },
      testing::ExitedWithCode(1), "cannot load bitmap/font.dat");
}

}  // namespace
