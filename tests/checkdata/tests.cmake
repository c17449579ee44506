# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/CheckFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileTest.cpp)
list(APPEND WINDOW_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/TForm4Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TForm8Test.cpp)
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/PrintByCriteriaTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintJournalTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintRunProcessTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QifFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QifRunTest.cpp)
