imcalc_unit_test(printer_test
  printer_page_test.cpp
  printed_report_test.cpp
)

if(TARGET imcalc_cups_spooler)
  imcalc_unit_test(cups_spooler_test cups_spooler_test.cpp)
  target_link_libraries(cups_spooler_test PRIVATE imcalc_cups_spooler)
endif()
