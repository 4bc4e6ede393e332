# Fails when a file of platform/ or calculator/ includes a header of a device library (GL,
# GLEW, freeglut, X11, OpenAL, CUPS, cairo) or reaches out of the include roots by a path
# that climbs out of its folder or starts at /.
#   cmake -DROOT=SOURCE_DIR -P check_layers.cmake
file(GLOB files ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/calculator/*.h
     ${ROOT}/calculator/*.cpp)
set(include "^[ \t]*#[ \t]*include[ \t]*[<\"]")
set(forbidden "((GL|GLES[0-9]*|EGL|X11|AL|cups|cairo)/|cairo[-a-z]*\\.h|/|[^>\"]*\\.\\./)")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "${include}${forbidden}")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${ROOT} ${file})
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "platform/ and calculator/ include no header of a device library, and "
                      "none by a path outside the include roots:${found}")
endif()
