imcalc_unit_test(window_test
  font_test.cpp
)
