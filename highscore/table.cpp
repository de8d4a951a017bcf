// The high-score table: reading score.hgs, placing a new result, rewriting it.
#include "highscore/table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/safe_write.h"

static const char *const score_file = "score.hgs";

const HighScoreEntry default_high_scores[HIGH_SCORE_ROWS] = {
    HighScoreEntry(5000, "Nova"),   HighScoreEntry(4000, "Comet"),
    HighScoreEntry(3000, "Pulsar"), HighScoreEntry(2000, "Quasar"),
    HighScoreEntry(1000, "Meteor"),
};

HighScoreEntry::HighScoreEntry(int score_, const char *name_) : score(score_) {
  name[0] = 0;
  if (name_) strncat(name, name_, sizeof name - 1);
}

// Fills `table` as load_high_scores does; false when score.hgs is there but
// could not be read, a file that must then not be replaced.
static bool read_high_scores(HighScoreEntry table[HIGH_SCORE_ROWS]) {
  for (int i = 0; i < HIGH_SCORE_ROWS; i++) table[i] = default_high_scores[i];
  std::string text;
  TextFileRead found = read_text_file(score_file, text);
  std::istringstream in(text);
  // The first row that fails to read (no number, a number out of range, no
  // name) ends the reading; the rows below keep their defaults.
  int read = 0;
  for (; read < HIGH_SCORE_ROWS; read++) {
    int score;
    std::string name;
    if (!(in >> score >> name)) break;
    // A name is one word of printable characters; a control byte (a NUL
    // included) ends it, and a row left without a name counts as damaged.
    size_t end = 0;
    while (end < name.size() && static_cast<unsigned char>(name[end]) > ' ' &&
           name[end] != 0x7f)
      end++;
    if (end == 0) break;
    name.resize(end);
    table[read] = HighScoreEntry(score, name.c_str());
  }
  // Default rows below what was read could outrank it: order the table so
  // insertion and the qualification test see it best first.
  if (read < HIGH_SCORE_ROWS)
    std::stable_sort(table, table + HIGH_SCORE_ROWS,
                     [](const HighScoreEntry &a, const HighScoreEntry &b) {
                       return a.score > b.score;
                     });
  return found != TEXT_FILE_UNREADABLE;
}

void load_high_scores(HighScoreEntry table[HIGH_SCORE_ROWS]) {
  read_high_scores(table);
}

// A result that cannot be stored is lost: the player hears of it on
// standard error, with the file and why.
static void report_lost_score(const std::string &why) {
  fprintf(stderr, "Ion Tide could not save the new score in %s: %s\n",
          score_file, why.c_str());
}

void insert_high_score(HighScoreEntry entry) {
  // Read, insert and write as one step: two games finishing at once would
  // otherwise each write the table they read, and one result would be lost.
  FileLock lock(score_file);
  HighScoreEntry old_table[HIGH_SCORE_ROWS];
  // A table that is there but unreadable (no permission, a pipe in its
  // place) may hold better rows than the defaults: the new result is lost
  // rather than the player's table. A readable damaged file is rewritten.
  if (!read_high_scores(old_table)) {
    report_lost_score("the file is there but cannot be read");
    return;
  }
  HighScoreEntry table[HIGH_SCORE_ROWS];
  int from = 0;
  bool placed = false;
  for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
    // A new result stands above older rows with the same score.
    if (!placed && old_table[from].score <= entry.score) {
      table[i] = entry;
      placed = true;
    } else {
      table[i] = old_table[from++];
    }
  }
  std::string text;
  for (const HighScoreEntry &row : table) {
    char line[48];
    int n = snprintf(line, sizeof line, "%d %s\n", row.score, row.name);
    text.append(line, n);
  }
  // Without the lock another write may be under way, whose temporary file
  // must stay.
  if (lock.held()) remove_stale_temporaries(score_file);
  std::string why;
  if (!write_file_atomically(score_file, text, &why)) report_lost_score(why);
}
