imcalc_unit_test(search_test
  picture_format_test.cpp
  result_row_test.cpp
  im_search_test.cpp
)
