// The scaled present: whole-factor squares, the pictures' drawing reaching
// the target through the line hooks, and the factor rule.
#include "platform/display.h"

#include <gtest/gtest.h>

namespace {

// A picture whose every pixel differs from its neighbours.
BITMAP *pattern(int w, int h) {
  BITMAP *bmp = create_bitmap(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      putpixel(bmp, x, y, makecol((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
  return bmp;
}

// Whether `target` shows `picture` at (x, y) with each pixel a k x k square.
::testing::AssertionResult shows(BITMAP *target, BITMAP *picture, int x, int y,
                                 int k) {
  for (int ty = 0; ty < picture->h * k; ty++)
    for (int tx = 0; tx < picture->w * k; tx++) {
      int want = getpixel(picture, tx / k, ty / k);
      int got = getpixel(target, x + tx, y + ty);
      if (got != want)
        return ::testing::AssertionFailure()
               << "target pixel " << x + tx << "," << y + ty << " is " << got
               << ", picture pixel " << tx / k << "," << ty / k << " is "
               << want;
    }
  return ::testing::AssertionSuccess();
}

// How many target pixels outside the rectangle are not `colour`.
int touched_outside(BITMAP *target, int x0, int y0, int x1, int y1,
                    int colour) {
  int n = 0;
  for (int y = 0; y < target->h; y++)
    for (int x = 0; x < target->w; x++)
      if ((x < x0 || x >= x1 || y < y0 || y >= y1) &&
          getpixel(target, x, y) != colour)
        n++;
  return n;
}

TEST(DisplayTest, ShowScaledWritesWholeSquaresInsideItsRectangleOnly) {
  BITMAP *picture = pattern(37, 11);
  for (int k : {1, 2, 3, 5}) {
    SCOPED_TRACE(k);
    BITMAP *target = create_bitmap(37 * k + 9, 11 * k + 4);
    int grey = makecol(90, 90, 90);
    clear_to_color(target, grey);
    show_scaled(picture, target, 5, 3, k);
    EXPECT_TRUE(shows(target, picture, 5, 3, k));
    EXPECT_EQ(touched_outside(target, 5, 3, 5 + 37 * k, 3 + 11 * k, grey), 0);
    destroy_bitmap(target);
  }
  destroy_bitmap(picture);
}

class PicturesTest : public testing::Test {
 protected:
  void SetUp() override { own_screen = screen; }
  void TearDown() override {
    close_display();
    EXPECT_EQ(screen, own_screen);
    if (target) destroy_bitmap(target);
  }
  BITMAP *own_screen = nullptr;
  BITMAP *target = nullptr;
};

// Every drawing call on `screen` shows up enlarged on the target as it is
// made, in both pictures, with no present call.
TEST_F(PicturesTest, DrawingOnTheScreenReachesTheTargetEnlarged) {
  const int k = 2, x = 6, y = 4;
  target = create_bitmap(640 * k + 12, 400 * k + 8);
  clear_to_color(target, makecol(90, 90, 90));
  show_pictures_on(target, x, y, k, DISPLAY_MENU);
  ASSERT_EQ(screen->w, 320);
  BITMAP *art = pattern(50, 30);
  clear_bitmap(screen);
  masked_blit(art, screen, 0, 0, 64, 0, 50, 30);
  textprintf_centre_ex(screen, font, 160, 125, makecol(0, 255, 0), 0, "%s",
                       "New Game");
  rect(screen, 75, 120, 243, 195, makecol(255, 255, 255));
  putpixel(screen, 319, 199, makecol(255, 0, 0));
  EXPECT_TRUE(shows(target, screen, x, y, 2 * k));

  // The game picture covers the same area at half the factor.
  set_display_mode(DISPLAY_GAME);
  ASSERT_EQ(screen->w, 640);
  EXPECT_TRUE(shows(target, screen, x, y, k));
  blit(art, screen, 0, 0, 600, 370, 50, 30);
  rectfill(screen, 10, 60, 20, 300, makecol(6, 128, 255));
  EXPECT_TRUE(shows(target, screen, x, y, k));
  EXPECT_EQ(touched_outside(target, x, y, x + 640 * k, y + 400 * k,
                            makecol(90, 90, 90)),
            0);
  destroy_bitmap(art);
}

TEST(DisplayTest, FactorIsTheLargestWholeOneThatFits) {
  const struct {
    int width, height, factor;
  } cases[] = {
      {1024, 768, 1},            // 640x400
      {1920 - 2, 1080 - 21, 2},  // openbox's frame on a 1920x1080 desktop
      {1920, 1080, 2},           // full screen: 1280x800 with black borders
      {1280, 799, 1},            // one line short of 2x
      {3840 - 2, 2160 - 21, 5},  // 3200x2000
      {2560, 1440, 3},           // 1920x1200
      {320, 200, 1},             // smaller than the picture: never below 1
  };
  for (const auto &c : cases)
    EXPECT_EQ(picture_factor(c.width, c.height), c.factor)
        << c.width << "x" << c.height;
}

}  // namespace
