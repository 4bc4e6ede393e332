# The window, the keyboard, the beep and the boxes (freeglut, GLEW, OpenGL, X11, OpenAL).
function(imcalc_require_module prefix module package)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package ${package}")
  endif()
endfunction()
imcalc_require_module(IMCALC_GLUT glut freeglut3-dev)
imcalc_require_module(IMCALC_GLEW glew libglew-dev)
imcalc_require_module(IMCALC_X11 x11 libx11-dev)
imcalc_require_module(IMCALC_OPENAL openal libopenal-dev)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL QUIET COMPONENTS OpenGL GLX)
if(NOT OpenGL_FOUND OR NOT TARGET OpenGL::GLX)
  message(FATAL_ERROR "OpenGL not found: install the Debian package libgl-dev")
endif()

target_sources(imcalc_devices PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/box_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gl_picture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/glut_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/housekeeping.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/openal_beeper.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/real_clock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screen_picture.cpp
)
target_link_libraries(imcalc_devices PUBLIC
  PkgConfig::IMCALC_GLUT PkgConfig::IMCALC_GLEW PkgConfig::IMCALC_X11 PkgConfig::IMCALC_OPENAL
  OpenGL::OpenGL OpenGL::GLX ${CMAKE_DL_LIBS})
