imcalc_unit_test(window_test
  window_keys_test.cpp
  window_boxes_test.cpp
  openal_beeper_test.cpp
)
target_link_libraries(window_test PRIVATE imcalc_device_libraries)

# System tests: the real window on an X display, the keys through xdotool, the beep through
# OpenAL Soft's wave-file output.
add_executable(imcalc-picture-check system/picture_check.cpp)
target_link_libraries(imcalc-picture-check PRIVATE imcalc_calculator imcalc_devices)
add_executable(imcalc-wm-delete system/wm_delete.cpp)
target_link_libraries(imcalc-wm-delete PRIVATE imcalc_device_libraries)

# A program under ThreadSanitizer starts and draws several times slower.
if(IMCALC_TSAN)
  set(system_timeout 300)
else()
  set(system_timeout 150)
endif()
foreach(case IN ITEMS geometry first_screen echo pause alt_f4 close_button ctrl_break
                      ctrl_scroll_lock error_box_no error_box_yes beep
                      beep_without_device)
  add_test(NAME system/window/${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/window_test.sh ${case} $<TARGET_FILE:imcalc>
            $<TARGET_FILE:imcalc-picture-check> $<TARGET_FILE:imcalc-wm-delete>
            $<TARGET_FILE:imcalc-transcript>)
  set_tests_properties(system/window/${case} PROPERTIES LABELS system TIMEOUT ${system_timeout})
endforeach()
# The window through a report to the real spooler; they share the one cupsd.
foreach(case IN ITEMS report_to_pdf report_close report_without_printer report_stalled_server)
  add_test(NAME system/report/${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/window_test.sh ${case} $<TARGET_FILE:imcalc>
            $<TARGET_FILE:imcalc-picture-check> $<TARGET_FILE:imcalc-wm-delete>
            $<TARGET_FILE:imcalc-transcript>)
  set_tests_properties(system/report/${case} PROPERTIES LABELS system RUN_SERIAL TRUE TIMEOUT ${system_timeout})
endforeach()
# The windows as the window manager sees them, and as they leave the screen at a close.
foreach(case IN ITEMS window_hints window_leaves_at_close)
  add_test(NAME system/window/${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/window_test.sh ${case} $<TARGET_FILE:imcalc>
            $<TARGET_FILE:imcalc-picture-check> $<TARGET_FILE:imcalc-wm-delete>
            $<TARGET_FILE:imcalc-transcript>)
  set_tests_properties(system/window/${case} PROPERTIES LABELS system TIMEOUT ${system_timeout})
endforeach()
# Ends from outside with a sheet pending: the display lost ten times over, the termination
# signals. They print through the one cupsd.
foreach(case IN ITEMS display_lost termination_signals)
  add_test(NAME system/report/${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/window_test.sh ${case} $<TARGET_FILE:imcalc>
            $<TARGET_FILE:imcalc-picture-check> $<TARGET_FILE:imcalc-wm-delete>
            $<TARGET_FILE:imcalc-transcript>)
  math(EXPR lost_timeout "${system_timeout} * 4")
  set_tests_properties(system/report/${case} PROPERTIES LABELS system RUN_SERIAL TRUE TIMEOUT ${lost_timeout})
endforeach()
