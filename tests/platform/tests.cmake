# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/CodepageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileWaitsTest.cpp)
# The library loader's test runs with the X11 tests, which find the stand-in of the
# outside keystroke library through LD_LIBRARY_PATH (tests/CMakeLists.txt).
list(APPEND X11_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/DlLibrariesTest.cpp)
