# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/DatesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceLockTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextsTest.cpp)
list(APPEND WINDOW_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/ScaleFormTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TForm10Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TJobWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TForm11Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TForm1Test.cpp)
