imcalc_unit_test(printer_test
  printer_page_test.cpp
  printed_report_test.cpp
)
