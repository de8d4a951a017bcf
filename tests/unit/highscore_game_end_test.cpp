// The end of a game: its message and the check against the fifth row.
#include <gtest/gtest.h>

#include <string>

#include "play/game.h"
#include "tests/support/game_fixture.h"
#include "tests/support/menu_test_support.h"
#include "tests/support/support.h"
#include "ui/game_end.h"

using menu_test::count_colour;
using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

namespace {

// Calls end_of_game with chosen results and scores, then checks the pixels of the global Allegro
// screen and the text of score.hgs. The fixture first fills the screen with one known colour, so
// that colour marks pixels nothing has drawn over. The score, and a held Enter where the name
// entry opens, are set before the call, since the entry runs inside it.
const char kTable[] = "900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 Eve\n";

class GameEndTest : public testing::Test {
 protected:
  void SetUp() override { clear_to_color(screen, last_frame_colour()); }
  void TearDown() override { test_support::release_all_keys(); }
  static int last_frame_colour() { return makecol(30, 60, 30); }

  // Declared before the game, so the folder exists before the game is built and outlives it.
  test_support::ScratchDir dir_;
  GameFixture game;
};

TEST_F(GameEndTest, MessageOverTheLastFrameAndNoEntryBelowTheTable) {
  struct {
    int result;
    const char *text;
    int r, g, b;
  } cases[] = {{LEVEL_LOST, "L O S E R", 0, 160, 255},
               {LEVEL_WON, "You Win", 255, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    write_file("score.hgs", kTable);
    clear_to_color(screen, last_frame_colour());
    // One below the fifth row's 100, so the message stays on screen and no name entry clears it.
    game.player.score = 99;
    end_of_game(game, c.result);
    BITMAP *expected = create_bitmap(640, 400);
    clear_to_color(expected, last_frame_colour());
    textprintf_centre_ex(expected, font, 320, 200, makecol(c.r, c.g, c.b), 0,
                         "%s", c.text);
    EXPECT_TRUE(menu_test::same_pixels(screen, expected, 0, 0, 640, 400));
    destroy_bitmap(expected);
    EXPECT_EQ(read_file("score.hgs"), kTable);
  }
}

TEST_F(GameEndTest, OtherResultsShowNothingAndCheckNothing) {
  // Above any row used here, so only the result can keep the name entry away.
  game.player.score = 1000000;
  for (int result : {0, 2, 4, 5}) {
    SCOPED_TRACE(result);
    end_of_game(game, result);
    EXPECT_EQ(count_colour(screen, 0, 0, 640, 400, last_frame_colour()),
              640 * 400);
    EXPECT_FALSE(file_exists("score.hgs"));
  }
}

// With Enter still held the name entry ends at once with "No_name".
TEST_F(GameEndTest, QualifyingScoreIsEnteredFromTheFifthRowUp) {
  // The name entry stops the program when bitmap/font.dat cannot be loaded.
  menu_test::write_font_datafile_file();
  struct {
    int score;
    const char *fifth_row;
    const char *expected;  // the file afterwards
  } cases[] = {
      {100, "100 Eve\n", "900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 No_name\n"},
      {99, "100 Eve\n", "900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 Eve\n"},
      {0, "0 Eve\n", "900 Ada\n700 Bob\n500 Cy\n300 Dee\n0 No_name\n"},
      {0, "1 Eve\n", "900 Ada\n700 Bob\n500 Cy\n300 Dee\n1 Eve\n"},
      {800, "100 Eve\n", "900 Ada\n800 No_name\n700 Bob\n500 Cy\n300 Dee\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.score);
    const std::string table =
        std::string("900 Ada\n700 Bob\n500 Cy\n300 Dee\n") + c.fifth_row;
    write_file("score.hgs", table);
    clear_to_color(screen, last_frame_colour());
    game.player.score = c.score;
    key[KEY_ENTER] = 1;
    end_of_game(game, LEVEL_LOST);
    key[KEY_ENTER] = 0;
    EXPECT_EQ(read_file("score.hgs"), c.expected);
    // An entry shows as a changed file: 100 against "100 Eve" puts No_name in the fifth row, so no
    // pixel of the old colour may remain; 99 leaves the table equal and some must remain.
    bool entered = table != c.expected;
    // The name entry starts from a cleared screen.
    EXPECT_EQ(count_colour(screen, 0, 0, 640, 400, last_frame_colour()) == 0,
              entered);
  }
}

}  // namespace
