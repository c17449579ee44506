# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND WINDOW_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/HelpWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtFormsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtPrinterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtScaleTest.cpp)
