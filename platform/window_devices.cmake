# The window, the keyboard, the beep and the boxes (freeglut, GLEW, X11, OpenAL).
target_sources(imcalc_devices PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/real_clock.cpp)
