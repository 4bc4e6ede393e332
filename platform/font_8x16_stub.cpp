/*
 * Answers every byte with one shared all-zero glyph, which lights no pixels.
 */
#include "platform/font_8x16.h"

namespace imcalc {
const Glyph& glyph_8x16(std::uint8_t) {
  static const Glyph blank{};
  return blank;
}
}  // namespace imcalc
