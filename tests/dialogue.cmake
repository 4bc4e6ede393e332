imcalc_unit_test(dialogue_test
  window_edges_test.cpp
)
