// Build-time tool: reads an 8 x 16 PC screen font (PSF1 or PSF2, with its Unicode table) and
// writes the C++ source of glyph_8x16, one glyph for each code page 437 byte.
//
//   psf2cpp OUTPUT.cpp FONT.psf [MORE_FONTS.psf...]
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The character that code page 437 shows for each byte. Byte 0 shows nothing.
constexpr std::array<char32_t, 256> cp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Fonts often draw one of a pair of look-alikes only.
char32_t alternative(char32_t ch) {
  switch (ch) {
    case 0x00DF:
      return 0x03B2;
    case 0x00B5:
      return 0x03BC;
    case 0x2219:
      return 0x00B7;
    case 0x03A9:
      return 0x2126;
    case 0x00A0:
      return 0x0020;
    case 0x25BA:
      return 0x25B6;
    case 0x25C4:
      return 0x25C0;
    default:
      return 0;
  }
}

int fail(const std::string& message) {
  std::fprintf(stderr, "psf2cpp: %s\n", message.c_str());
  return 1;
}

std::uint32_t le32(const std::vector<std::uint8_t>& data, std::size_t at) {
  return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
         (std::uint32_t{data[at + 3]} << 24);
}

struct Font {
  std::size_t glyph_count = 0;
  std::size_t glyph_bytes = 0;
  std::size_t glyphs_at = 0;
  std::map<char32_t, std::size_t> glyph_of;
};

// Decodes one UTF-8 character of the PSF2 table; `at` moves past it.
char32_t utf8(const std::vector<std::uint8_t>& data, std::size_t& at) {
  const std::uint8_t lead = data[at++];
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t ch = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
  while (more-- > 0 && at < data.size()) ch = (ch << 6) | (data[at++] & 0x3F);
  return ch;
}

constexpr std::size_t glyph_height = 16;

// PSF1: a 4-byte header; in the Unicode table each glyph's 16-bit characters end at 0xFFFF,
// a sequence starting at 0xFFFE.
bool read_psf1(const std::vector<std::uint8_t>& data, Font& font, std::string& error) {
  constexpr std::uint8_t has_512_glyphs = 0x01;
  constexpr std::uint8_t has_table = 0x02;
  const std::uint8_t mode = data[2];
  font.glyph_bytes = data[3];
  font.glyph_count = (mode & has_512_glyphs) ? 512 : 256;
  font.glyphs_at = 4;
  if (!(mode & has_table)) {
    error = "the font has no Unicode table";
    return false;
  }
  std::size_t at = font.glyphs_at + font.glyph_count * font.glyph_bytes;
  bool in_sequence = false;
  for (std::size_t glyph = 0; glyph < font.glyph_count && at + 1 < data.size(); at += 2) {
    const char32_t ch = data[at] | (data[at + 1] << 8);
    if (ch == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (ch == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      font.glyph_of.emplace(ch, glyph);
    }
  }
  return true;
}

// PSF2: a 32-byte header; in the Unicode table each glyph's UTF-8 characters end at 0xFF, a
// sequence starting at 0xFE.
bool read_psf2(const std::vector<std::uint8_t>& data, Font& font, std::string& error) {
  constexpr std::uint32_t has_table = 0x01;
  font.glyphs_at = le32(data, 8);
  const std::uint32_t flags = le32(data, 12);
  font.glyph_count = le32(data, 16);
  font.glyph_bytes = le32(data, 20);
  if (le32(data, 24) != glyph_height || le32(data, 28) != 8) {
    error = "the font is not 8 x 16";
    return false;
  }
  if (!(flags & has_table)) {
    error = "the font has no Unicode table";
    return false;
  }
  std::size_t at = font.glyphs_at + font.glyph_count * font.glyph_bytes;
  bool in_sequence = false;
  for (std::size_t glyph = 0; glyph < font.glyph_count && at < data.size();) {
    if (data[at] == 0xFF) {
      ++glyph;
      ++at;
      in_sequence = false;
    } else if (data[at] == 0xFE) {
      in_sequence = true;
      ++at;
    } else {
      const char32_t ch = utf8(data, at);
      if (!in_sequence) font.glyph_of.emplace(ch, glyph);
    }
  }
  return true;
}

// A sequence of several characters drawn as one glyph is left out: only single characters
// are looked up.
bool read_font(const std::vector<std::uint8_t>& data, Font& font, std::string& error) {
  const bool psf1 = data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04;
  const bool psf2 = !psf1 && data.size() >= 32 && le32(data, 0) == 0x864AB572;
  if (!psf1 && !psf2) {
    error = "not a PSF font";
    return false;
  }
  if (!(psf1 ? read_psf1(data, font, error) : read_psf2(data, font, error))) return false;
  if (font.glyph_bytes != glyph_height) {
    error = "the font is not 8 x 16";
    return false;
  }
  if (font.glyphs_at + font.glyph_count * font.glyph_bytes > data.size()) {
    error = "the font is cut short";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: psf2cpp OUTPUT.cpp FONT.psf [MORE_FONTS.psf...]");
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<Font> fonts;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + argv[i]);
    data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fonts.emplace_back();
    std::string error;
    if (!read_font(data.back(), fonts.back(), error))
      return fail(std::string(argv[i]) + ": " + error);
  }

  // The first font that draws a character gives its glyph, so that most come from one font.
  auto find_glyph = [&](char32_t ch) -> const std::uint8_t* {
    for (std::size_t f = 0; f < fonts.size(); ++f) {
      const auto found = fonts[f].glyph_of.find(ch);
      if (found != fonts[f].glyph_of.end()) {
        return data[f].data() + fonts[f].glyphs_at + found->second * fonts[f].glyph_bytes;
      }
    }
    return nullptr;
  };

  std::string out =
      "// Made by psf2cpp from the console fonts; do not edit.\n"
      "#include \"platform/font_8x16.h\"\n\n"
      "namespace imcalc {\n\n"
      "namespace {\n"
      "constexpr Glyph glyphs[256] = {\n";
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t ch = cp437[static_cast<std::size_t>(byte)];
    std::array<std::uint8_t, 16> rows{};
    if (ch != 0) {
      const std::uint8_t* glyph = find_glyph(ch);
      if (glyph == nullptr && alternative(ch) != 0) glyph = find_glyph(alternative(ch));
      if (glyph == nullptr) {
        char message[96];
        std::snprintf(message, sizeof message, "no font has a glyph for U+%04X (byte %d)",
                      static_cast<unsigned>(ch), byte);
        return fail(message);
      }
      for (std::size_t row = 0; row < 16; ++row) rows[row] = glyph[row];
    }
    char line[160];
    int used = std::snprintf(line, sizeof line, "    {");
    for (std::size_t row = 0; row < 16; ++row) {
      used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "0x%02X%s",
                            rows[row], row < 15 ? "," : "");
    }
    std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "},  // %d\n", byte);
    out += line;
  }
  out +=
      "};\n"
      "}  // namespace\n\n"
      "const Glyph& glyph_8x16(std::uint8_t ch) { return glyphs[ch]; }\n\n"
      "}  // namespace imcalc\n";

  std::ofstream file(argv[1], std::ios::binary);
  file << out;
  if (!file) return fail(std::string("cannot write ") + argv[1]);
  return 0;
}
