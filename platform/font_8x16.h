#pragma once

#include <array>
#include <cstdint>

namespace imcalc {

// The VGA 8 x 16 glyph that code page 437 shows for a byte: 16 rows from the top, the
// leftmost pixel in the row byte's highest bit. Made from a console font at build time.
using Glyph = std::array<std::uint8_t, 16>;
const Glyph& glyph_8x16(std::uint8_t ch);

}  // namespace imcalc
