// The list menus driven pass by pass, checked on the memory screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tests/support/menu_test_support.h"
#include "tests/support/support.h"
#include "ui/menu_flow.h"
#include "ui/menus.h"

using menu_test::count_colour;

namespace {

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    test_support::release_all_keys();
    dat = menu_test::make_menu_datafile();
  }
  void TearDown() override {
    test_support::release_all_keys();
    menu_test::free_datafile(dat);
  }

  // The item whose label is printed in the highlight colour; -1 unless exactly
  // one is, and every other label is in the item colour.
  int highlighted(const MenuLayout &layout) {
    int found = -1;
    for (int i = 0; i < layout.count; i++) {
      int y = layout.first_y + layout.step * i;
      int lit =
          count_colour(screen, 76, y, 243, y + 8, menu_highlight_colour());
      int plain = count_colour(screen, 76, y, 243, y + 8, menu_item_colour());
      if (lit > 0 && plain == 0) {
        if (found >= 0) return -1;
        found = i;
      } else if (!(lit == 0 && plain > 0)) {
        return -1;
      }
    }
    return found;
  }

  DATAFILE *dat = nullptr;
};

using Keys = std::vector<int>;

struct PassCase {
  const char *what;
  const MenuLayout *layout;
  std::vector<Keys> passes;  // keys held in each pass
  int highlighted;           // after the passes
  int result;                // of the last pass
};

TEST_F(MenuTest, PassesMoveTheHighlightAndEnterChooses) {
  const PassCase cases[] = {
      {"no key", &main_menu_layout, {{}}, 0, -1},
      {"Up on the first item", &main_menu_layout, {{KEY_UP}}, 3, -1},
      {"Down on the last item",
       &main_menu_layout,
       {{KEY_UP}, {KEY_DOWN}},
       0,
       -1},
      {"Down twice", &main_menu_layout, {{KEY_DOWN}, {KEY_DOWN}}, 2, -1},
      {"Up and Down together", &main_menu_layout, {{KEY_UP, KEY_DOWN}}, 0, -1},
      {"Enter on the first item", &main_menu_layout, {{KEY_ENTER}}, 0, 0},
      {"Enter with Down", &main_menu_layout, {{KEY_DOWN, KEY_ENTER}}, 1, 1},
      {"Enter with Up", &main_menu_layout, {{KEY_UP, KEY_ENTER}}, 3, 3},
      {"options: Up on the first item",
       &options_menu_layout,
       {{KEY_UP}},
       2,
       -1},
      {"options: Down on the last item",
       &options_menu_layout,
       {{KEY_UP}, {KEY_DOWN, KEY_ENTER}},
       0,
       0},
      {"difficulty: Back",
       &difficulty_menu_layout,
       {{KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_ENTER}},
       3,
       3},
  };
  for (const PassCase &c : cases) {
    SCOPED_TRACE(c.what);
    MenuScreen menu;
    open_menu(menu, *c.layout, dat);
    ASSERT_EQ(highlighted(*c.layout), 0);
    int result = -1;
    for (const Keys &keys : c.passes) {
      for (int k : keys) key[k] = 1;
      result = menu_pass(menu);
      for (int k : keys) key[k] = 0;
    }
    EXPECT_EQ(highlighted(*c.layout), c.highlighted);
    EXPECT_EQ(menu.current, c.highlighted);
    EXPECT_EQ(result, c.result);
  }
}

struct PadPassCase {
  const char *what;
  unsigned held_at_open;         // pad inputs held as the menu opens
  std::vector<unsigned> passes;  // pad inputs held in each pass
  Keys keys;                     // keys held in every pass as well
  int highlighted;
  int result;  // of the last pass
};

// The pad moves and chooses like the keys, but only with presses begun after
// the menu opened; held with the keys, it acts once, as one key would.
TEST_F(MenuTest, PadMovesAndChoosesWithPressesBegunAfterTheOpening) {
  const PadPassCase cases[] = {
      {"down, down, button 1", 0, {PAD_DOWN, PAD_DOWN, PAD_FIRE}, {}, 2, 2},
      {"up on the first item", 0, {PAD_UP}, {}, 3, -1},
      {"button 1 held from before", PAD_FIRE, {PAD_FIRE, PAD_FIRE}, {}, 0, -1},
      {"button 1 let go and pressed",
       PAD_FIRE,
       {PAD_FIRE, 0, PAD_FIRE},
       {},
       0,
       0},
      {"down held from before", PAD_DOWN, {PAD_DOWN, PAD_DOWN}, {}, 0, -1},
      {"down held with the Down key", 0, {PAD_DOWN}, {KEY_DOWN}, 1, -1},
      {"button 1 with the Enter key", 0, {PAD_FIRE}, {KEY_ENTER}, 0, 0},
      {"other buttons choose nothing", 0, {PAD_SPECIAL, PAD_START}, {}, 0, -1},
  };
  for (const PadPassCase &c : cases) {
    SCOPED_TRACE(c.what);
    MenuScreen menu;
    open_menu(menu, main_menu_layout, dat, c.held_at_open);
    int result = -1;
    for (unsigned pad : c.passes) {
      for (int k : c.keys) key[k] = 1;
      result = menu_pass(menu, pad);
      for (int k : c.keys) key[k] = 0;
    }
    EXPECT_EQ(highlighted(main_menu_layout), c.highlighted);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(MenuTest, DrawsTitleLabelsAndFrameFromScratch) {
  clear_to_color(screen, makecol(10, 10, 10));
  MenuScreen menu;
  open_menu(menu, main_menu_layout, dat);
  // The title at (64, 0), its masked corner left black.
  EXPECT_EQ(count_colour(screen, 64, 0, 256, 120, menu_test::title_colour()),
            192 * 120 - 100);
  EXPECT_EQ(count_colour(screen, 64, 0, 74, 10, makecol(0, 0, 0)), 100);
  // The white frame (75, 120)-(243, 195), and nothing of the old screen left.
  int white = makecol(255, 255, 255);
  EXPECT_EQ(count_colour(screen, 75, 120, 244, 196, white), 2 * 169 + 2 * 74);
  EXPECT_EQ(count_colour(screen, 0, 0, 320, 200, makecol(10, 10, 10)), 0);
  // Each label centred on x 160: "High Score" is 80 pixels wide.
  int y = 165;
  EXPECT_EQ(count_colour(screen, 0, y, 120, y + 8, menu_item_colour()), 0);
  EXPECT_GT(count_colour(screen, 120, y, 128, y + 8, menu_item_colour()), 0);
  EXPECT_GT(count_colour(screen, 192, y, 200, y + 8, menu_item_colour()), 0);
  EXPECT_EQ(count_colour(screen, 200, y, 320, y + 8, menu_item_colour()), 0);
}

// Without a usable bitmap/menu.dat the game stops with a message naming it
// (allegro_message writes to stdout without a display).
TEST(MenuDeathTest, UnusableMenuDatafileStopsWithAMessage) {
  using menu_test::bitmap_object;
  using menu_test::DatafileObject;
  struct {
    const char *what;
    const char *contents;  // raw bytes, or null for the objects below
    std::vector<DatafileObject> objects;
  } cases[] = {
      {"missing", nullptr, {}},
      {"not a datafile", "ALL.garbage", {}},
      {"two objects", nullptr, {bitmap_object(4, 4), bitmap_object(4, 4)}},
      {"a font as object 2",
       nullptr,
       {bitmap_object(4, 4), bitmap_object(4, 4), menu_test::font_object()}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchDir dir;
    if (c.contents) {
      mkdir("bitmap", 0755);
      test_support::write_file("bitmap/menu.dat", c.contents);
    } else if (!c.objects.empty()) {
      menu_test::write_datafile_file("bitmap/menu.dat", c.objects);
    }
    EXPECT_EXIT(
        {
          dup2(2, 1);
          key[KEY_ENTER] = 1;  // a menu that opens returns at once
          main_menu();
        },
        testing::ExitedWithCode(1), "cannot load bitmap/menu.dat");
  }
}

// A real datafile with the title as object 2 opens the menu; Enter held
// chooses the first item at once.
TEST(MenuDatafile, MenuOpensWithATitleBitmapOfAnySize) {
  test_support::ScratchDir dir;
  menu_test::write_datafile_file(
      "bitmap/menu.dat",
      {menu_test::bitmap_object(4, 4), menu_test::bitmap_object(4, 4),
       menu_test::bitmap_object(50, 30)});
  test_support::release_all_keys();
  key[KEY_ENTER] = 1;
  EXPECT_EQ(difficulty_menu(), 0);
  key[KEY_ENTER] = 0;
  EXPECT_EQ(getpixel(screen, 64, 0), getpixel(screen, 113, 29));
  EXPECT_NE(getpixel(screen, 64, 0), makecol(0, 0, 0));
  EXPECT_EQ(getpixel(screen, 114, 0), makecol(0, 0, 0));
}

}  // namespace

namespace {

// The options loop over stand-in menus that answer from a script: what each
// choice leads to, and that only "SAVE" writes the sound settings.
struct OptionScript {
  std::vector<int> options, difficulties, sounds;
  size_t next_option = 0, next_difficulty = 0, next_sound = 0;
  int saves = 0;
};
OptionScript *script = nullptr;

int scripted_options() {
  return script->next_option < script->options.size()
             ? script->options[script->next_option++]
             : 2;
}
int scripted_difficulty() {
  return script->difficulties[script->next_difficulty++];
}
int scripted_sound() { return script->sounds[script->next_sound++]; }
void count_save() { script->saves++; }

TEST(OptionsLoop, DifficultyKeptAndOnlySaveWrites) {
  const OptionMenus menus = {scripted_options, scripted_difficulty,
                             scripted_sound, count_save};
  struct Case {
    const char *name;
    OptionScript script;
    int difficulty, saves;
  } cases[] = {
      {"back at once", {{2}, {}, {}}, DIFFICULTY_NORMAL, 0},
      {"hard", {{0, 2}, {2}, {}}, DIFFICULTY_HARD, 0},
      {"back from the difficulty menu", {{0}, {3}, {}}, DIFFICULTY_BACK, 0},
      {"sound menu saved", {{1}, {}, {1}}, DIFFICULTY_NORMAL, 1},
      {"sound menu cancelled", {{1}, {}, {0}}, DIFFICULTY_NORMAL, 0},
      {"saved twice, easy between",
       {{1, 0, 1, 1}, {0}, {1, 0, 1}},
       DIFFICULTY_EASY,
       2},
  };
  int kept = difficulty;
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    difficulty = DIFFICULTY_NORMAL;
    script = &c.script;
    options_loop(menus);
    EXPECT_EQ(difficulty, c.difficulty);
    EXPECT_EQ(c.script.saves, c.saves);
    EXPECT_EQ(c.script.next_sound, c.script.sounds.size());
  }
  script = nullptr;
  difficulty = kept;
}

}  // namespace
