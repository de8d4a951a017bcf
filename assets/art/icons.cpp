// The desktop icon: the player's ship over a round-cornered badge of deep
// space, drawn afresh at each size of the hicolor theme and written as PNG.
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/art/art.h"

namespace art {

// The badge is laid out on a 64-unit square; the ship keeps its own 50-unit
// design box, turned nose-up and centred on the badge.
static const float kUnits = 64.0f;
static const float kShipTurn = -0.33f;  // radians, about 19 degrees
static const float kShipZoom = 0.92f;   // ship units per badge unit

Canvas draw_icon(int size) {
  Canvas c(size, size);
  float unit = size / kUnits;
  c.set_view(unit, 0, 0);

  Sdf badge = box(3, 3, 61, 61, 14);
  c.fill(badge, radial(24, 20, 46, pal::kNavy, pal::kSpace));
  // A few stars, fixed so that every build draws the same icon.
  static const float kStars[][3] = {
      {14, 14, 0.9f}, {47, 11, 0.7f}, {53, 27, 1.0f}, {10, 36, 0.7f},
      {22, 52, 0.8f}, {41, 50, 0.6f}, {55, 46, 0.8f}, {30, 9, 0.6f},
  };
  for (const auto &s : kStars)
    c.fill(circle(s[0], s[1], s[2]), mix(pal::kSky, pal::kWhite, 0.5f), 0.8f);
  // The ion wake streaming from the engines to the lower left.
  c.glow(
      [](float x, float y) {
        float d = segment(4, 52, 22, 39, 0)(x, y);
        float t = clampf(1.0f - d / 7.0f, 0, 1);
        return 0.55f * t * t * clampf((x - 3) / 12.0f, 0, 1);
      },
      pal::kTeal);

  // The ship: its design centre (25, 25) on the badge's centre (32, 32).
  float zoom = unit * kShipZoom;
  float cx = 32 * unit, cy = 32 * unit;
  float cs = std::cos(kShipTurn), sn = std::sin(kShipTurn);
  c.set_view(zoom, cx - zoom * (25 * cs - 25 * sn),
             cy - zoom * (25 * sn + 25 * cs), kShipTurn);
  paint_ship(c);

  // A teal rim holds it together against light and dark panels alike.
  c.set_view(unit, 0, 0);
  c.fill(subtract(badge, grow(badge, -1.6f)), pal::kTeal, 0.9f);
  return c;
}

}  // namespace art

// Straight (not premultiplied) 8-bit RGBA rows, as PNG keeps them.
static std::vector<unsigned char> rgba(const art::Canvas &c) {
  std::vector<unsigned char> out(c.w * c.h * 4);
  auto byte = [](float v) {
    return static_cast<unsigned char>(std::lround(art::clampf(v, 0, 1) * 255));
  };
  for (int i = 0; i < c.w * c.h; i++) {
    float a = c.a[i];
    float k = a > 0 ? 1.0f / a : 0.0f;
    out[i * 4 + 0] = byte(c.r[i] * k);
    out[i * 4 + 1] = byte(c.g[i] * k);
    out[i * 4 + 2] = byte(c.b[i] * k);
    out[i * 4 + 3] = byte(a);
  }
  return out;
}

static bool write_png(const std::string &path, const art::Canvas &c) {
  std::vector<unsigned char> pixels = rgba(c);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = c.w;
  image.height = c.h;
  image.format = PNG_FORMAT_RGBA;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                    nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The folder and any missing parents.
static void make_dirs(const std::string &path) {
  for (size_t at = path.find('/', 1); at != std::string::npos;
       at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_icons <hicolor folder>\n");
    return 2;
  }
  std::string root = argv[1];
  for (int size : {32, 48, 64, 128, 256}) {
    std::string dir = root + "/" + std::to_string(size) + "x" +
                      std::to_string(size) + "/apps";
    make_dirs(dir);
    std::string path = dir + "/iontide.png";
    if (!write_png(path, art::draw_icon(size))) {
      std::fprintf(stderr, "gen_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
END_OF_MAIN()
