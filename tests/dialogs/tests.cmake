# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND WINDOW_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/TForm3Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TForm9Test.cpp)
