# The print spooler of the windowed program: CUPS, each sheet made into a PDF page by cairo.
pkg_check_modules(IMCALC_CAIRO QUIET IMPORTED_TARGET cairo)
if(NOT IMCALC_CAIRO_FOUND)
  message(FATAL_ERROR "cairo not found: install the Debian package libcairo2-dev")
endif()
# Debian's libcups2-dev ships no pkg-config file; CMake's own module finds it then.
pkg_check_modules(IMCALC_CUPS QUIET IMPORTED_TARGET cups)
if(IMCALC_CUPS_FOUND)
  set(imcalc_cups_library PkgConfig::IMCALC_CUPS)
else()
  find_package(Cups QUIET)
  if(NOT Cups_FOUND AND NOT CUPS_FOUND)
    message(FATAL_ERROR "libcups not found: install the Debian package libcups2-dev")
  endif()
  set(imcalc_cups_library Cups::Cups)
endif()

add_library(imcalc_cups_spooler STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cups_spooler.cpp)
target_link_libraries(imcalc_cups_spooler
  PUBLIC imcalc_platform ${imcalc_cups_library}
  PRIVATE PkgConfig::IMCALC_CAIRO)
target_link_libraries(imcalc_devices PUBLIC imcalc_cups_spooler)
