imcalc_unit_test(console_test
  text_screen_test.cpp
  shared_screen_test.cpp
  answer_reader_test.cpp
  console_ops_test.cpp
  doorbell_test.cpp
  key_buffer_test.cpp
)

# What the window shows and sounds, and the background duties, without a window.
imcalc_unit_test(picture_test
  font_test.cpp
  screen_picture_test.cpp
  beep_samples_test.cpp
  background_duties_test.cpp
)
