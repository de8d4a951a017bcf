// The game's art: the palette every picture shares and the drawing of each
// datafile object.
#pragma once

#include "assets/art/canvas.h"

namespace art {

// Deep-space blues and teals for the player's side, hot orange accents,
// gunmetal with red-orange lights for the enemies.
namespace pal {
const Rgb kSpace = {0.02f, 0.04f, 0.12f};
const Rgb kNavy = {0.07f, 0.12f, 0.30f};
const Rgb kBlue = {0.13f, 0.30f, 0.62f};
const Rgb kSky = {0.45f, 0.70f, 0.95f};
const Rgb kSteelDark = {0.20f, 0.26f, 0.36f};
const Rgb kSteel = {0.50f, 0.58f, 0.68f};
const Rgb kSteelLight = {0.80f, 0.86f, 0.92f};
const Rgb kWhite = {1.0f, 1.0f, 1.0f};
const Rgb kTealDark = {0.03f, 0.30f, 0.36f};
const Rgb kTeal = {0.10f, 0.75f, 0.80f};
const Rgb kCyan = {0.55f, 0.95f, 1.0f};
const Rgb kOrange = {1.0f, 0.52f, 0.10f};
const Rgb kAmber = {1.0f, 0.75f, 0.25f};
const Rgb kYellow = {1.0f, 0.92f, 0.55f};
const Rgb kRed = {0.88f, 0.16f, 0.10f};
const Rgb kDeepRed = {0.45f, 0.05f, 0.04f};
const Rgb kGun = {0.30f, 0.30f, 0.36f};
const Rgb kGunDark = {0.14f, 0.13f, 0.18f};
const Rgb kMaroon = {0.46f, 0.16f, 0.20f};
const Rgb kGreen = {0.25f, 0.85f, 0.35f};
const Rgb kGold = {1.0f, 0.80f, 0.20f};
}  // namespace pal

// An area-averaged copy at another size.
Canvas resample(const Canvas &src, int w, int h);

// level.dat
Canvas draw_ship();
// The ship's design on any canvas, in a 50x50 box of the canvas's view.
void paint_ship(Canvas &c);
Canvas draw_ship_shot(int power);  // 1 (first) .. 4 (strongest)
Canvas draw_enemy_shot();
Canvas draw_special();
Canvas draw_pause();
Canvas draw_panel();

// enemi.dat, bonus.dat, explode.dat
Canvas draw_enemy(int type);
Canvas draw_bonus(int kind);
Canvas draw_explosion(int frame);  // 0..16

// menu.dat
Canvas draw_ship_icon();
Canvas draw_backdrop();
Canvas draw_title();

// The desktop icon, size x size pixels: the ship over a round badge.
Canvas draw_icon(int size);

}  // namespace art
