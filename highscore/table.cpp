// STUB: replaced by the high-score table.
#include "highscore/table.h"

#include <cstring>

HighScoreEntry::HighScoreEntry(int score_, const char *name_) : score(score_) {
  strncpy(name, name_, sizeof name - 1);
  name[sizeof name - 1] = 0;
}
void load_high_scores(HighScoreEntry table[HIGH_SCORE_ROWS]) {
  for (int i = 0; i < HIGH_SCORE_ROWS; i++) table[i] = HighScoreEntry(0, "-");
}
void insert_high_score(HighScoreEntry) {}
