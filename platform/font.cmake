# Placeholder until the console font is converted at build time.
set(IMCALC_FONT_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/font_8x16_stub.cpp)
