imcalc_unit_test(dialogue_test
  search_entry_test.cpp
  window_edges_test.cpp
)
