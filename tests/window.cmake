imcalc_unit_test(window_test
  window_keys_test.cpp
  window_scale_test.cpp
  window_boxes_test.cpp
  openal_beeper_test.cpp
)
target_link_libraries(window_test PRIVATE imcalc_device_libraries)

# System tests: the real window on an X display, the keys through xdotool, the beep through a
# sound server of their own.
add_executable(imcalc-picture-check system/picture_check.cpp)
target_link_libraries(imcalc-picture-check PRIVATE imcalc_calculator imcalc_headless)
add_executable(imcalc-wm-delete system/wm_delete.cpp)
find_package(X11 REQUIRED)
target_link_libraries(imcalc-wm-delete PRIVATE X11::X11)

# A program under ThreadSanitizer starts and draws several times slower.
if(IMCALC_TSAN)
  set(system_timeout 300)
else()
  set(system_timeout 150)
endif()

# One case of system/SCRIPT_test.sh: each starts an X server and, where it prints, a cupsd of
# its own, so cases run side by side. A missing tool is a skip (exit code 77).
function(imcalc_window_case group script case timeout)
  add_test(NAME system/${group}/${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/${script}_test.sh ${case} $<TARGET_FILE:imcalc>
            $<TARGET_FILE:imcalc-picture-check> $<TARGET_FILE:imcalc-wm-delete>
            $<TARGET_FILE:imcalc-transcript>)
  set_tests_properties(system/${group}/${case} PROPERTIES
    LABELS system TIMEOUT ${timeout} SKIP_RETURN_CODE 77)
endfunction()

foreach(case IN ITEMS geometry first_screen echo pause pause_holds_picture alt_f4 close_button ctrl_break
                      ctrl_scroll_lock error_box_no error_box_yes window_hints window_leaves_at_close
                      blink_steady resize unmanaged_position box_close_is_no_answer)
  imcalc_window_case(window window_keys ${case} ${system_timeout})
endforeach()
foreach(case IN ITEMS scale_on_resize dense_screen no_renderer)
  imcalc_window_case(window window_size ${case} ${system_timeout})
endforeach()
foreach(case IN ITEMS beep sound_server_stopped sound_server_restarted sound_server_started_late
                      output_changed output_pinned_by_user beep_without_device)
  imcalc_window_case(window sound ${case} ${system_timeout})
endforeach()
# No display to open the window on.
foreach(case IN ITEMS display_none display_unset display_without_glx nohup)
  imcalc_window_case(window faults ${case} ${system_timeout})
endforeach()
# The window through a report to the spooler.
foreach(case IN ITEMS report_to_pdf report_without_printer report_stderr_blocked report_stalled_server
                      report_server_unresponsive report_server_restarted)
  imcalc_window_case(report printing ${case} ${system_timeout})
endforeach()
# Reports of about a hundred sheets, all of which must come out.
math(EXPR long_report_timeout "${system_timeout} * 3")
foreach(case IN ITEMS report_long report_close report_server_paused)
  imcalc_window_case(report printing ${case} ${long_report_timeout})
endforeach()
# Each thread of the real program failing, in a build that can be made to.
if(IMCALC_FAULT_INJECTION)
  imcalc_window_case(window faults thread_failures ${system_timeout})
endif()
# Ends from outside with a sheet pending: the display lost ten times over, the termination
# signals.
math(EXPR ends_timeout "${system_timeout} * 4")
foreach(case IN ITEMS display_lost termination_signals display_cut window_destroyed)
  imcalc_window_case(report faults ${case} ${ends_timeout})
endforeach()
