imcalc_unit_test(console_test
  text_screen_test.cpp
  shared_screen_test.cpp
  answer_reader_test.cpp
  console_ops_test.cpp
  key_buffer_test.cpp
)
