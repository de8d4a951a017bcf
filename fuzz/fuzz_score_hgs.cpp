// Fuzzes the score.hgs reader and the insertion that rewrites the file: any
// file gives five defined rows, and the rewritten file is five well-formed
// lines that read back as written.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz/support.h"
#include "highscore/table.h"

static void check_rows(const HighScoreEntry table[HIGH_SCORE_ROWS]) {
  for (int i = 0; i < HIGH_SCORE_ROWS; i++)
    if (memchr(table[i].name, 0, HIGH_SCORE_NAME_SIZE) == nullptr)
      fuzz_fail("a name is not terminated");
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_enter_work_dir();
  fuzz_write_file("score.hgs", data, size);
  HighScoreEntry table[HIGH_SCORE_ROWS];
  load_high_scores(table);
  check_rows(table);
  // A result that qualifies, as the end of a game would insert it.
  insert_high_score(HighScoreEntry(table[HIGH_SCORE_ROWS - 1].score, "Fuzz"));
  std::string text = fuzz_read_file("score.hgs");
  std::istringstream lines(text);
  HighScoreEntry written[HIGH_SCORE_ROWS];
  std::string line;
  for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
    if (!std::getline(lines, line))
      fuzz_fail("score.hgs has fewer than five lines");
    size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 >= line.size())
      fuzz_fail("a line of score.hgs is not a score, a blank and a name");
    for (size_t c = blank + 1; c < line.size(); c++)
      if (isspace(static_cast<unsigned char>(line[c])) || line[c] == 0)
        fuzz_fail("a name in score.hgs is not one word");
    written[i] = HighScoreEntry(std::stoi(line.substr(0, blank)),
                                line.substr(blank + 1).c_str());
  }
  if (lines.peek() != EOF) fuzz_fail("score.hgs has more than five lines");
  HighScoreEntry again[HIGH_SCORE_ROWS];
  load_high_scores(again);
  for (int i = 0; i < HIGH_SCORE_ROWS; i++)
    if (again[i].score != written[i].score ||
        strcmp(again[i].name, written[i].name) != 0)
      fuzz_fail("score.hgs does not read back as written");
  return 0;
}
