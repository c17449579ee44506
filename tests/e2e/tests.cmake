# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND E2E_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceLockTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuickenLinkTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuickenStandinTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmallWindowsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp)
