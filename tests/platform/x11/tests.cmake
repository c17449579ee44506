# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
# X11 tests start an X server of their own (and openbox where a window manager matters).
list(APPEND X11_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/X11KeyboardTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11WindowsTest.cpp)
