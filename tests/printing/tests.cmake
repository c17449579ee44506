# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/AmountToWordsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckTypesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobWaitTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintCheckTest.cpp)
list(APPEND WINDOW_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/CheckPdfTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CupsPrintTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CupsJobTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TForm2Test.cpp)
