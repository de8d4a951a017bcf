// Writes one PNG showing every object of the game's picture and font
// datafiles, labelled with file and index, each on black and on grey, as the
// game sees them in 16-bit colour: for reviewing the art.
// Usage: contact_sheet <run dir> <output.png>
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Every object becomes a Cell with its size, scale and label, and the cells are set out in rows on
// a sheet 1500 pixels wide. A first pass only computes positions, because the height must be known
// before the sheet can be created; a second pass draws, and write_png encodes the result by hand.
// Cells borrow the bitmaps and fonts of the datafiles, so those stay loaded until the drawing is
// done. The colour depth must be set before loading, and the CRC table built before writing.
static const int kSheetWidth = 1500;
static const int kMargin = 8;

static uint32_t crc_table[256];

// Each entry is the CRC of one byte value, worked out from the lowest bit up, so that crc32 can
// take a whole byte per step. Chunks written before this has run would carry wrong checksums.
static void make_crc_table() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}

static uint32_t crc32(const std::vector<uint8_t> &data, size_t from) {
  uint32_t c = 0xffffffffu;
  for (size_t i = from; i < data.size(); i++)
    c = crc_table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Most significant byte first, the order PNG and zlib's checksum use: 1500 becomes 0, 0, 5, 220.
static void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 3; i >= 0; i--) out.push_back((v >> (8 * i)) & 0xff);
}

// The chunk is built in memory first, since its CRC comes last and covers the type and data but
// not the length; starting at byte 4 skips the length field. Exactly four characters of the type
// are read.
static void chunk(FILE *f, const char *type, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> c;
  put32(c, static_cast<uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  put32(c, crc32(c, 4));
  fwrite(c.data(), 1, c.size(), f);
}

// An RGB PNG whose image data is one zlib stream of stored (uncompressed)
// deflate blocks: large, but needs no compression library.
static bool write_png(const char *path, BITMAP *bmp) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < bmp->h; y++) {
    // Each row starts with a filter byte; 0 means the pixels follow unfiltered.
    raw.push_back(0);
    for (int x = 0; x < bmp->w; x++) {
      int c = getpixel(bmp, x, y);
      raw.push_back(getr(c));
      raw.push_back(getg(c));
      raw.push_back(getb(c));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // A stored block's length has 16 bits, so 65535 bytes is the most it can hold: 450100 bytes make
  // six full blocks and one of 56890. The test for pos == 0 gives even empty data its one final
  // block.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    size_t len = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + len >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(len & 0xff);
    z.push_back(len >> 8);
    z.push_back(~len & 0xff);
    z.push_back((~len >> 8) & 0xff);
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
    pos += len;
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  // Adler-32 runs over the raw bytes, not the block headers. Taking the remainder at each step
  // keeps both sums below 65521, so each fits its 16-bit half.
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  put32(z, (b << 16) | a);

  FILE *f = fopen(path, "wb");
  if (!f) return false;
  static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  fwrite(sig, 1, 8, f);
  std::vector<uint8_t> ihdr;
  put32(ihdr, bmp->w);
  put32(ihdr, bmp->h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(f, "IHDR", ihdr);
  chunk(f, "IDAT", z);
  chunk(f, "IEND", {});
  return fclose(f) == 0;
}

// One cell of the sheet: its size and how to draw it at a position.
struct Cell {
  std::string label;
  int w, h;
  BITMAP *bmp;  // a bitmap object, or null for a font
  FONT *fnt;
  int scale;
};

// Six lines: make_cell and draw_content both count on six, and the colour table there has one
// entry per line.
static const char *const kFontSample[] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",      "abcdefghijklmnopqrstuvwxyz",
    "0123456789 :_-. !\"#$%&'()*+,/",  ";<=>?@[\\]^`{|}~",
    "Goto Level 01 L O S E R You Win", "No_name - 12345 "};

static Cell make_cell(const std::string &file, int index, DATAFILE *obj) {
  Cell c;
  c.label = file + " " + std::to_string(index);
  c.bmp = nullptr;
  c.fnt = nullptr;
  c.scale = 1;
  if (obj->type == DAT_BITMAP) {
    c.bmp = static_cast<BITMAP *>(obj->dat);
    // A 50x50 picture is tripled to 150x150, a 51x20 one is doubled to 102x40, and a 101x10 one
    // keeps its size.
    c.scale = (c.bmp->w <= 50 && c.bmp->h <= 50)     ? 3
              : (c.bmp->w <= 100 && c.bmp->h <= 100) ? 2
                                                     : 1;
    c.w = c.bmp->w * c.scale;
    c.h = c.bmp->h * c.scale;
    c.label += " " + std::to_string(c.bmp->w) + "x" + std::to_string(c.bmp->h);
  } else if (obj->type == DAT_FONT) {
    c.fnt = static_cast<FONT *>(obj->dat);
    c.w = 0;
    for (const char *line : kFontSample)
      c.w = std::max(c.w, text_length(c.fnt, line));
    // At most 726 pixels, so that two font cells of full width fit in one row; draw_content cuts
    // off longer text.
    c.w = std::min(c.w, kSheetWidth / 2 - 3 * kMargin);
    c.h = text_height(c.fnt) * 6;
    c.label += " font h" + std::to_string(text_height(c.fnt));
  } else {
    c.w = 80;
    c.h = 10;
    c.label += " (not a bitmap or font)";
  }
  return c;
}

static void draw_content(BITMAP *sheet, const Cell &c, int x, int y, int bg) {
  rectfill(sheet, x, y, x + c.w - 1, y + c.h - 1, bg);
  if (c.bmp) {
    // Composed on a scratch bitmap already filled with the background, so mask-coloured pixels
    // show that colour and the copy to the sheet can be a plain one.
    BITMAP *tmp = create_bitmap(c.w, c.h);
    clear_to_color(tmp, bg);
    if (c.scale == 1)
      masked_blit(c.bmp, tmp, 0, 0, 0, 0, c.bmp->w, c.bmp->h);
    else
      masked_stretch_blit(c.bmp, tmp, 0, 0, c.bmp->w, c.bmp->h, 0, 0, c.w, c.h);
    blit(tmp, sheet, 0, 0, x, y, c.w, c.h);
    destroy_bitmap(tmp);
  } else if (c.fnt) {
    static const int colours[][3] = {{0, 160, 255}, {68, 130, 255},
                                     {255, 0, 0},   {0, 255, 0},
                                     {255, 255, 0}, {0, 118, 255}};
    // Text wider than the capped cell must not run into its neighbour. The full clip is restored
    // after the loop, or later cells would not show.
    set_clip_rect(sheet, x, y, x + c.w - 1, y + c.h - 1);
    for (int i = 0; i < 6; i++) {
      int col = makecol(colours[i][0], colours[i][1], colours[i][2]);
      textout_ex(sheet, c.fnt, kFontSample[i], x, y + i * text_height(c.fnt),
                 col, -1);
    }
    set_clip_rect(sheet, 0, 0, sheet->w - 1, sheet->h - 1);
  }
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: contact_sheet <run dir> <output.png>\n");
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  make_crc_table();
  set_color_depth(16);
  static const char *const kFiles[] = {
      "bitmap/menu.dat",  "bitmap/font.dat",  "bitmap/level.dat",
      "bitmap/enemi.dat", "bitmap/bonus.dat", "bitmap/explode.dat"};
  std::vector<DATAFILE *> loaded;
  std::vector<Cell> cells;
  for (const char *file : kFiles) {
    std::string path = std::string(argv[1]) + "/" + file;
    DATAFILE *dat = load_datafile(path.c_str());
    if (!dat) {
      fprintf(stderr, "contact_sheet: cannot load %s\n", path.c_str());
      return 1;
    }
    loaded.push_back(dat);
    for (int i = 0; dat[i].type != DAT_END; i++)
      cells.push_back(make_cell(file, i, &dat[i]));
  }

  // Flow layout: each cell is its label over the object on black, then on
  // grey beside it (big objects: below).
  struct Placed {
    int x, y;
    bool stacked;
  };
  std::vector<Placed> where;
  int x = kMargin, y = kMargin, row_h = 0;
  for (const Cell &c : cells) {
    // True once the object is wider than 363 pixels: 2 * 363 + 24 is exactly 750, half the sheet.
    bool stacked = 2 * c.w + 3 * kMargin > kSheetWidth / 2;
    int cw = std::max(stacked ? c.w : 2 * c.w + kMargin,
                      text_length(font, c.label.c_str()));
    int ch = 12 + (stacked ? 2 * c.h + kMargin : c.h);
    if (x + cw + kMargin > kSheetWidth) {
      x = kMargin;
      y += row_h + 2 * kMargin;
      row_h = 0;
    }
    where.push_back({x, y, stacked});
    x += cw + 2 * kMargin;
    row_h = std::max(row_h, ch);
  }
  // Only a wrap adds a row's height to y, so the last row's is still to be added.
  int height = y + row_h + kMargin;

  BITMAP *sheet = create_bitmap(kSheetWidth, height);
  clear_to_color(sheet, makecol(24, 24, 32));
  int black = makecol(0, 0, 0), grey = makecol(128, 128, 128);
  for (size_t i = 0; i < cells.size(); i++) {
    const Cell &c = cells[i];
    const Placed &p = where[i];
    textout_ex(sheet, font, c.label.c_str(), p.x, p.y, makecol(255, 255, 255),
               -1);
    draw_content(sheet, c, p.x, p.y + 12, black);
    if (p.stacked)
      draw_content(sheet, c, p.x, p.y + 12 + c.h + kMargin, grey);
    else
      draw_content(sheet, c, p.x + c.w + kMargin, p.y + 12, grey);
  }
  bool ok = write_png(argv[2], sheet);
  destroy_bitmap(sheet);
  for (DATAFILE *d : loaded) unload_datafile(d);
  if (!ok) {
    fprintf(stderr, "contact_sheet: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
END_OF_MAIN()
