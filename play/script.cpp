// The level script's record loop: records due at a frame spawn enemies.
#include "play/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>
#include <istream>
#include <new>

#include "platform/fatal.h"
#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/state.h"

// Reads one integer; a failed read leaves `value` as it was.
static bool read_int(std::istream &in, int &value) {
  int v;
  if (!(in >> v)) return false;
  value = v;
  return true;
}

bool level_event_spawnable(const LevelEvent &event) {
  if (!((event.kind == 0 || event.kind == 1) && event.type >= 0 &&
        event.type < ENEMY_TYPES && event.bonus_drop <= BONUS_KINDS))
    return false;
  // The spline is computed in 16.16 fixed point and a line adds its step
  // 235 times: values past the fixed-point range would overflow.
  int count = event.kind == 0 ? 8 : 4;
  for (int i = 0; i < count; i++)
    if (event.points[i] < -LEVEL_MAX_PATH_VALUE ||
        event.points[i] > LEVEL_MAX_PATH_VALUE)
      return false;
  return true;
}

namespace {

// A text stream reading a descriptor it owns and closes.
class ScriptStream : public std::istream {
 public:
  explicit ScriptStream(int fd) : std::istream(nullptr), buffer_(fd, in) {
    rdbuf(&buffer_);
  }

 private:
  __gnu_cxx::stdio_filebuf<char> buffer_;
};

}  // namespace

std::unique_ptr<std::istream> open_level_script(const char *path) {
  // One open, without blocking (a pipe would wait for a writer), and the
  // check made on what was opened: a look by name before the open could be
  // answered by a file that a pipe replaces before it is opened.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  try {
    return std::unique_ptr<std::istream>(new ScriptStream(fd));
  } catch (const std::bad_alloc &) {
    close(fd);
    stop_for_missing_file(path, "out of memory");
  }
}

void read_first_event_time(LevelState &level) {
  if (level.script) read_int(*level.script, level.next_event_time);
}

// Spawns into the first free slot while the level runs; a full table drops it.
static void spawn(Game &game, const LevelEvent &event) {
  if (game.level_result != LEVEL_RUNNING) return;
  for (Enemy &enemy : game.enemies) {
    if (enemy.state != ENEMY_FREE) continue;
    // A negative bonus drops nothing, as 0 does (and INT_MIN - 1 would
    // overflow when the enemy is shot down).
    int bonus = event.bonus_drop < 0 ? 0 : event.bonus_drop;
    init_enemy(game, enemy, event.points, event.kind, event.type, bonus);
    int x = event.points[0], y = event.points[1];
    rectfill(game.back_buffer, x, y, x + 30, y + 30, game.black);
    return;
  }
}

void read_due_records(Game &game, LevelState &level) {
  LevelEvent &event = game.event;
  if (!level.script) return;
  std::istream &in = *level.script;
  while (level.frame == level.next_event_time && !in.fail()) {
    if (!read_int(in, event.kind)) return;
    if (event.kind == -1) {
      raise_level_result(game, LEVEL_NEXT);
      level.next_event_time = level.next_event_time + 1;
    }
    if (!read_int(in, event.type) || !read_int(in, event.bonus_drop)) return;
    int count = event.kind == 0 ? 8 : event.kind == 1 ? 4 : 0;
    for (int i = 0; i < count; i++)
      if (!read_int(in, event.points[i])) return;
    // A record naming a type, bonus or path kind the game lacks is read
    // past and not spawned.
    if (level_event_spawnable(event)) spawn(game, event);
    if (!read_int(in, level.next_event_time)) return;
    if (level.next_event_time < level.frame)
      level.next_event_time = level.frame;
  }
}

// clang-format off
const char *const level_list[LEVEL_LIST_SIZE] = {
    "level/level01.lvl", "level/level02.lvl", "level/level03.lvl",
    "level/level04.lvl", "level/level05.lvl", "level/level06.lvl",
    "level/level07.lvl", "level/level08.lvl", "level/level09.lvl",
    "level/level10.lvl", "level/level11.lvl", "level/level12.lvl",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
// clang-format on
