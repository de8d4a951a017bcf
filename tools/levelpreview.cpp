// Draws a level's enemy paths, coloured and timed, into a PNG picture.
//
//   levelpreview LEVEL.lvl OUT.png
//
// The picture is drawn into an Allegro memory bitmap, saved as BMP and turned
// into PNG with ImageMagick's convert (OUT.bmp is written as is).
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/levels/level_check.h"
#include "platform/safe_write.h"

// Turns a level script into checked records, rebuilds each drawable record's path and draws it
// through the enemy's centre, with a dot and a time label where the enemy first comes into view.
// The header and colour legend go into the panel area first, then clipping keeps the paths below
// it. Placed labels are collected in one list, so each new label is tested against the earlier
// ones. Allegro and the colour depth must be set up before the bitmap is created or a colour is
// made.
static const char *const type_names[7] = {
    "fighter", "ace", "drone", "puller", "gunship", "needle", "raider"};
// Indexed by a record's bonus_drop. Entry 0 stands for no bonus and is not printed.
static const char *const bonus_names[7] = {"",      "weapon", "points", "life",
                                           "invul", "shot+",  "shot-"};
// Red, green and blue by enemy type, in the order of type_names, so the legend and the paths
// agree.
static const int type_rgb[7][3] = {
    {255, 96, 64},  {255, 230, 64},  {64, 220, 255}, {255, 64, 220},
    {120, 255, 96}, {255, 255, 255}, {160, 120, 255}};

struct Label {
  int x, y, w, h;
};

// Edges that merely touch do not count: a label at y 100 with height 8 leaves y 108 free for the
// next.
static bool overlaps(const std::vector<Label> &labels, const Label &l) {
  for (const Label &o : labels)
    if (l.x < o.x + o.w && o.x < l.x + l.w && l.y < o.y + o.h &&
        o.y < l.y + l.h)
      return true;
  return false;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: levelpreview LEVEL.lvl OUT.png\n");
    return 2;
  }
  std::string text;
  if (!read_whole_file(argv[1], text)) {
    fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 2;
  }
  // Script errors do not stop the drawing; they are counted in the header text and the records
  // that were read are still drawn.
  LevelCheck check = check_level_script(text);

  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 2;
  set_color_depth(16);
  BITMAP *bmp = create_bitmap(SCREEN_W_GAME, SCREEN_H_GAME);
  clear_to_color(bmp, makecol(8, 10, 28));
  // The status panel covers the top 50 rows in play.
  rectfill(bmp, 0, 0, SCREEN_W_GAME - 1, PANEL_H - 1, makecol(40, 40, 48));
  textprintf_ex(bmp, font, 4, 4, makecol(200, 200, 200), 0, "%s", argv[1]);
  textprintf_ex(bmp, font, 4, 16, makecol(200, 200, 200), 0,
                "%d records, end %.1fs, peak %d alive, %d errors",
                static_cast<int>(check.records.size()),
                check.end_frame / double(LEVEL_FRAMES_PER_SECOND),
                check.peak_alive, check.error_count());
  for (int t = 0; t < 7; t++) {
    int c = makecol(type_rgb[t][0], type_rgb[t][1], type_rgb[t][2]);
    rectfill(bmp, 4 + t * 90, 34, 12 + t * 90, 42, c);
    textprintf_ex(bmp, font, 16 + t * 90, 34, c, 0, "%d %s", t, type_names[t]);
  }

  // Paths behind the status panel are hidden in play; keep the legend clear.
  set_clip_rect(bmp, 0, PANEL_H, SCREEN_W_GAME - 1, SCREEN_H_GAME - 1);
  std::vector<Label> labels;
  int px[PATH_POINTS], py[PATH_POINTS];
  for (const LevelRecord &r : check.records) {
    // The type indexes type_rgb and enemy_types below, and the range test has to pass before the
    // path is built.
    if ((r.kind != 0 && r.kind != 1) || r.type < 0 || r.type >= ENEMY_TYPES ||
        !record_path_in_range(r))
      continue;
    build_record_path(r, px, py);
    int steps = path_free_step(px, py);
    int c =
        makecol(type_rgb[r.type][0], type_rgb[r.type][1], type_rgb[r.type][2]);
    int cx = enemy_types[r.type].width / 2, cy = enemy_types[r.type].height / 2;
    // Stays -1 for a path that never comes into view; its lines are drawn but it gets no dot or
    // label.
    int first_seen = -1;
    for (int i = 0; i < steps; i++) {
      if (i > 0)
        line(bmp, px[i - 1] + cx, py[i - 1] + cy, px[i] + cx, py[i] + cy, c);
      if (first_seen < 0 && enemy_in_view(r.type, px[i], py[i])) first_seen = i;
    }
    if (first_seen < 0) continue;
    int ex = px[first_seen] + cx, ey = py[first_seen] + cy;
    ex = ex < 4 ? 4 : ex > 635 ? 635 : ex;
    // Keeps the first label position, ey - 4, within the 50 to 392 accepted below.
    ey = ey < 54 ? 54 : ey > 395 ? 395 : ey;
    circlefill(bmp, ex, ey, 2, c);
    if (r.bonus_drop > 0 && r.bonus_drop <= 6)
      circle(bmp, ex, ey, 5, makecol(255, 255, 255));
    char label[32];
    // The time is the record's own, in seconds; the steps until the enemy comes into view are not
    // added.
    snprintf(
        label, sizeof label, "%.1f%s%s",
        r.time / double(LEVEL_FRAMES_PER_SECOND),
        r.bonus_drop > 0 && r.bonus_drop <= 6 ? " " : "",
        r.bonus_drop > 0 && r.bonus_drop <= 6 ? bonus_names[r.bonus_drop] : "");
    Label l{0, 0, text_length(font, label), 8};
    bool placed = false;
    for (int tries = 0; tries < 6 && !placed; tries++) {
      l.x = ex - l.w - 4;
      // Tries offsets of 0, +9, -9, +18, -18 and +27 pixels in turn; 9 leaves a free row between
      // labels 8 high.
      l.y = ey - 4 + (tries % 2 ? 1 : -1) * ((tries + 1) / 2) * 9;
      if (l.x < 0) l.x = ex + 6;
      if (l.y < 50 || l.y > 392 || overlaps(labels, l)) continue;
      placed = true;
    }
    if (!placed) continue;  // the same wave's label is already near
    labels.push_back(l);
    textprintf_ex(bmp, font, l.x, l.y, c, 0, "%s", label);
  }

  std::string out = argv[2];
  bool png = out.size() > 4 && out.substr(out.size() - 4) == ".png";
  // save_bitmap picks the format from the extension, so a.png goes through a.png.bmp, which is
  // removed once convert has run, whether or not it succeeded.
  std::string bmp_name = png ? out + ".bmp" : out;
  if (save_bitmap(bmp_name.c_str(), bmp, nullptr) != 0) {
    fprintf(stderr, "%s: cannot write\n", bmp_name.c_str());
    return 1;
  }
  destroy_bitmap(bmp);
  if (png) {
    std::string command = "convert '" + bmp_name + "' '" + out + "'";
    int status = system(command.c_str());
    unlink(bmp_name.c_str());
    if (status != 0) {
      fprintf(stderr, "convert failed for %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
END_OF_MAIN()
