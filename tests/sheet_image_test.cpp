/*
 * Runs the transcript driver as a shell command with a script on its input, then checks the sheet
 * images it writes against the transcript it prints. transcript_sheets splits the transcript into
 * the text lines of each sheet, and read_pgm loads each grey image. The test then compares every
 * pixel with the 8x16 font's bit for the character of its cell: black where the bit is set, white
 * elsewhere.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/font_8x16.h"

namespace imcalc {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> transcript_sheets(const fs::path& transcript) {
  std::ifstream in(transcript);
  std::vector<std::vector<std::string>> sheets;
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 matches only when the marker starts the line, so every other line is
    // skipped.
    if (line.rfind("--- sheet ", 0) != 0) continue;
    std::vector<std::string> lines;
    // Takes up to page_lines lines after each marker, fewer if the file ends, and drops the first
    // character of each line.
    for (int i = 0; i < page_lines && std::getline(in, line); ++i) {
      lines.push_back(line.substr(1, page_columns));
    }
    sheets.push_back(lines);
  }
  return sheets;
}

std::vector<std::uint8_t> read_pgm(const fs::path& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max_value = 0;
  in >> magic >> width >> height >> max_value;
  // Consumes the one whitespace byte after the maximum value, which separates the P5 header from
  // the raw pixel bytes.
  in.get();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(max_value, 255);
  // good() is false if the file held fewer than width * height pixel bytes.
  EXPECT_TRUE(in.good()) << path;
  return pixels;
}

// Each sheet image the driver writes holds exactly the font's ink of the characters that
// its transcript shows, cell by cell, and white everywhere else.
TEST(SheetImage, InkIsTheFontOfTheTranscriptsCharacters) {
  // The process id keeps overlapping runs from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("imcalc-sheets-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path transcript = dir / "out.transcript";
  // Single quotes keep the shell from splitting or expanding the paths.
  const std::string command = std::string("'") + IMCALC_TRANSCRIPT_DRIVER + "' --sheets '" +
                              dir.string() + "' < '" + IMCALC_SHEET_SCRIPT + "' > '" +
                              transcript.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto sheets = transcript_sheets(transcript);
  ASSERT_EQ(sheets.size(), 2u);
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    char name[32];
    // Images are numbered from 1 with three digits; e.g. the second sheet is sheet-002.pgm.
    std::snprintf(name, sizeof name, "sheet-%03zu.pgm", s + 1);
    SCOPED_TRACE(name);
    int width = 0;
    int height = 0;
    const auto pixels = read_pgm(dir / name, width, height);
    ASSERT_EQ(width, sheet_width_px);
    ASSERT_EQ(height, sheet_height_px);
    long ink = 0;
    for (int y = 0; y < height; ++y) {
      // Each transcript line spans 16 pixel rows and each character 8 pixel columns; at() throws
      // if the image is larger than the text.
      const std::string& line = sheets[s].at(static_cast<std::size_t>(y / 16));
      for (int x = 0; x < width; ++x) {
        const auto ch = static_cast<std::uint8_t>(line.at(static_cast<std::size_t>(x / 8)));
        const bool black =
            (glyph_8x16(ch)[static_cast<std::size_t>(y % 16)] & (0x80 >> (x % 8))) != 0;
        ink += black ? 1 : 0;
        ASSERT_EQ(pixels[static_cast<std::size_t>(y) * width + x], black ? 0 : 255)
            << "x=" << x << " y=" << y << " character '" << line[static_cast<std::size_t>(x / 8)]
            << "'";
      }
    }
    // A lower bound on black pixels, so a sheet that drew nothing cannot pass merely by matching
    // blank lines.
    EXPECT_GT(ink, 1000) << "the font draws the heading's letters";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace imcalc
