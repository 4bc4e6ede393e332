imcalc_unit_test(printer_test
  printer_page_test.cpp
  printed_report_test.cpp
  spool_queue_test.cpp
)

if(IMCALC_WINDOW)
  imcalc_unit_test(cups_spooler_test cups_spooler_test.cpp libcups_connect_test.cpp)
  target_link_libraries(cups_spooler_test PRIVATE imcalc_device_libraries)
endif()

imcalc_unit_test(sheet_image_test sheet_image_test.cpp)
add_dependencies(sheet_image_test imcalc-transcript)
target_compile_definitions(sheet_image_test PRIVATE
  IMCALC_TRANSCRIPT_DRIVER="$<TARGET_FILE:imcalc-transcript>"
  IMCALC_SHEET_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/transcripts/report/rows_40.keys")

if(IMCALC_WINDOW)
  add_executable(imcalc-cups-sheets cups_sheets_tool.cpp)
  target_link_libraries(imcalc-cups-sheets PRIVATE imcalc_device_libraries)
  add_test(NAME system/cups
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/system/cups_test.sh $<TARGET_FILE:imcalc-cups-sheets>)
  set_tests_properties(system/cups PROPERTIES LABELS system TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
