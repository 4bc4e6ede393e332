# The real devices of the windowed program: the window, the sound and the spooler.
find_package(PkgConfig REQUIRED)
add_library(imcalc_devices STATIC)
target_link_libraries(imcalc_devices PUBLIC imcalc_platform)
include(${CMAKE_CURRENT_SOURCE_DIR}/window_devices.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/spooler_device.cmake OPTIONAL)
