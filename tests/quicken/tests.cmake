# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/ExportTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SendKeyTest.cpp)
list(APPEND WINDOW_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/ExportWindowsTest.cpp)
