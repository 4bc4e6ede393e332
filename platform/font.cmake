# The screen and printer font: the VGA 8 x 16 console fonts of console-setup-linux, converted
# into the binary by a small host tool. The first font draws the double-line box pieces that
# the second only approximates; the second supplies the few letters that the first lacks.
set(IMCALC_CONSOLE_FONTS
  /usr/share/consolefonts/FullGreek-VGA16.psf.gz
  /usr/share/consolefonts/Uni2-VGA16.psf.gz
)
foreach(font IN LISTS IMCALC_CONSOLE_FONTS)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Console font ${font} not found: install the Debian package console-setup-linux")
  endif()
endforeach()
find_program(IMCALC_GZIP gzip REQUIRED)

add_executable(imcalc-psf2cpp ${PROJECT_SOURCE_DIR}/tools/psf2cpp.cpp)

set(font_dir ${CMAKE_CURRENT_BINARY_DIR}/font)
set(unpacked_fonts)
foreach(font IN LISTS IMCALC_CONSOLE_FONTS)
  get_filename_component(name ${font} NAME_WE)
  add_custom_command(
    OUTPUT ${font_dir}/${name}.psf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${font_dir}
    COMMAND ${IMCALC_GZIP} -dc ${font} > ${font_dir}/${name}.psf
    DEPENDS ${font}
    COMMENT "Unpacking console font ${name}"
    VERBATIM)
  list(APPEND unpacked_fonts ${font_dir}/${name}.psf)
endforeach()

add_custom_command(
  OUTPUT ${font_dir}/font_8x16.cpp
  COMMAND imcalc-psf2cpp ${font_dir}/font_8x16.cpp ${unpacked_fonts}
  DEPENDS imcalc-psf2cpp ${unpacked_fonts}
  COMMENT "Converting the console font"
  VERBATIM)
set(IMCALC_FONT_SOURCE ${font_dir}/font_8x16.cpp)
