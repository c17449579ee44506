# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/CodepageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileWaitsTest.cpp)
