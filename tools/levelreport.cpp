// Level report: how the paths of level scripts are drawn and how the levels
// fill their time.
//
//   levelreport FILE.lvl...
//
// Per file: the records, how many fly straight lines and how many of those
// are flat (no vertical movement), the curves, the longest wait for a new
// enemy (from the level's start, between spawns, and from the last spawn to
// the end record: what a player who shoots everything down sees empty), and
// the longest stretch with no enemy in view when each flies its whole path,
// the most pullers on their paths at once, and the ship's top rows that
// enemies line up on to fire in the first 3 seconds (with the ship in
// column 10). The files are taken as the levels of one game in the order
// given: what flies on past a level's end counts in the next one too.
// Then the totals over all files.
// Exit status 1 when a file cannot be read or has errors.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/levels/level_check.h"

namespace {

struct Counts {
  int records = 0, lines = 0, flat = 0;
};

// Frames of the level in which some enemy shows on the playfield.
std::vector<bool> frames_in_view(const LevelCheck &check) {
  std::vector<bool> shown(check.end_frame > 0 ? check.end_frame + 1 : 1);
  static int path_x[PATH_POINTS], path_y[PATH_POINTS];
  for (const LevelRecord &r : check.records) {
    if (r.kind < 0 || !record_path_in_range(r)) continue;
    build_record_path(r, path_x, path_y);
    int steps = path_free_step(path_x, path_y);
    for (int s = 0; s < steps; s++) {
      int f = r.time + s;
      if (f >= 0 && f < static_cast<int>(shown.size()) &&
          enemy_in_view(r.type, path_x[s], path_y[s]))
        shown[f] = true;
    }
  }
  return shown;
}

// The ship's top rows fired along as ranges: "60-110 250-300", or "none".
std::string row_ranges(const std::vector<bool> &rows) {
  std::string out;
  for (int y = 0; y < static_cast<int>(rows.size()); y++) {
    if (!rows[y]) continue;
    int last = y;
    while (last + 1 < static_cast<int>(rows.size()) && rows[last + 1]) last++;
    if (!out.empty()) out += ' ';
    out += std::to_string(y) + "-" + std::to_string(last);
    y = last;
  }
  return out.empty() ? "none" : out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: levelreport FILE.lvl...\n");
    return 2;
  }
  Counts total;
  int worst_gap = 0, worst_wait = 0, status = 0;
  printf("%-14s %7s %5s %5s %6s %10s %7s  %-21s %7s  %s\n", "file", "records",
         "lines", "flat", "curves", "flat share", "wait", "empty with no kills",
         "pullers", "ship rows fired along in the first 3 s");
  std::vector<LevelRecord> carried;  // from the level before
  int most_pullers = 0;
  bool start_row_fired = false;
  for (int i = 1; i < argc; i++) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      fprintf(stderr, "%s: cannot read\n", argv[i]);
      status = 1;
      continue;
    }
    LevelCheck check = check_level_script(text.str());
    if (check.error_count() > 0) status = 1;
    Counts c;
    int wait = 0, last_spawn = 0;
    for (const LevelRecord &r : check.records) {
      wait = std::max(wait, r.time - last_spawn);
      last_spawn = std::max(last_spawn, r.time);
      if (r.kind < 0) continue;
      c.records++;
      if (r.kind == 1) {
        c.lines++;
        if (r.points[3] == 0) c.flat++;
      }
    }
    // The longest run of frames with nothing in view, from the first frame
    // to the end record.
    std::vector<bool> shown = frames_in_view(check);
    int gap = 0, run = 0, gap_end = 0;
    for (int f = 0; f < static_cast<int>(shown.size()); f++) {
      run = shown[f] ? 0 : run + 1;
      if (run > gap) gap = run, gap_end = f;
    }
    worst_gap = std::max(worst_gap, gap);
    worst_wait = std::max(worst_wait, wait);
    std::vector<LevelRecord> flying = carried;
    flying.insert(flying.end(), check.records.begin(), check.records.end());
    int frames = static_cast<int>(shown.size()) + 1;
    int pullers_at = 0;
    int pullers = most_pullers_at_once(flying, frames, &pullers_at);
    most_pullers = std::max(most_pullers, pullers);
    std::vector<bool> rows = rows_fired_along(flying, 3 * 50);
    // The first level starts the ship at row 200.
    if (i == 1 && rows[200]) start_row_fired = true;
    carried = records_carried_over(check);
    std::string name = argv[i];
    name = name.substr(name.rfind('/') + 1);
    char empty[40];
    snprintf(empty, sizeof empty, "%5.2fs (%.2fs..%.2fs)", gap / 50.0,
             (gap_end + 1 - gap) / 50.0, (gap_end + 1) / 50.0);
    // More than one puller: from when.
    char puller_text[24];
    if (pullers > 1)
      snprintf(puller_text, sizeof puller_text, "%d@%.1fs", pullers,
               pullers_at / 50.0);
    else
      snprintf(puller_text, sizeof puller_text, "%d", pullers);
    printf("%-14s %7d %5d %5d %6d %9.0f%% %6.2fs  %-21s %7s  %s\n",
           name.c_str(), c.records, c.lines, c.flat, c.records - c.lines,
           100.0 * c.flat / std::max(1, c.records), wait / 50.0, empty,
           puller_text, row_ranges(rows).c_str());
    total.records += c.records;
    total.lines += c.lines;
    total.flat += c.flat;
  }
  printf("%-14s %7d %5d %5d %6d %9.0f%% %6.2fs  %5.2fs %15s %7d  %s\n", "all",
         total.records, total.lines, total.flat, total.records - total.lines,
         100.0 * total.flat / std::max(1, total.records), worst_wait / 50.0,
         worst_gap / 50.0, "", most_pullers,
         start_row_fired ? "the first file fires along the start row 200"
                         : "the first file: not along the start row 200");
  return status;
}
