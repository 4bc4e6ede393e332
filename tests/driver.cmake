imcalc_unit_test(transcript_driver_test transcript_driver_test.cpp
  ${PROJECT_SOURCE_DIR}/tools/transcript_driver.cpp ${PROJECT_SOURCE_DIR}/tools/key_script.cpp)
