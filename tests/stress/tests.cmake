# Fault injection (tests/CMakeLists.txt builds them): the settings file and the
# printer's PDF jobs under real faults. pellory_faults runs the long series and
# is the fresh start of the crash tests; pellory_pdfjob prints the PDF jobs.
list(APPEND LOGIC_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/SettingsFaultTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PdfJobFaultTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveFaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PdfFaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintRunKillTest.cpp)

add_executable(pellory_faults ${CMAKE_CURRENT_LIST_DIR}/FaultTool.cpp ${CMAKE_CURRENT_LIST_DIR}/SaveFaults.cpp
               ${CMAKE_CURRENT_LIST_DIR}/PdfFaults.cpp)
target_link_libraries(pellory_faults PRIVATE pellory_logic)
pellory_no_toolkit(pellory_faults)
set_target_properties(pellory_faults PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(pellory_pdfjob ${CMAKE_CURRENT_LIST_DIR}/PdfJobTool.cpp)
target_link_libraries(pellory_pdfjob PRIVATE pellory_logic pellory_platform_qt)
set_target_properties(pellory_pdfjob PROPERTIES AUTOMOC OFF AUTOUIC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(PELLORY_SANITIZE)
  target_sources(pellory_pdfjob PRIVATE ${PELLORY_NO_LEAK_CHECK})
endif()

# The CUPS half of PrintRunKillTest needs the test queues of the private scheduler.
file(READ ${CMAKE_SOURCE_DIR}/tests/support/Cups.h PELLORY_CUPS_SUPPORT)
if(PELLORY_CUPS_SUPPORT MATCHES "AddTestQueue")
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/PrintRunKillTest.cpp APPEND PROPERTY COMPILE_DEFINITIONS PELLORY_HAVE_TEST_QUEUES)
endif()

# A print run with the real PDF printer, killed from outside by PrintRunKillTest.
add_executable(pellory_pdfrun_helper ${CMAKE_CURRENT_LIST_DIR}/PdfRunHelper.cpp)
target_link_libraries(pellory_pdfrun_helper PRIVATE pellory_testsupport pellory_platform_qt)
set_target_properties(pellory_pdfrun_helper PROPERTIES AUTOMOC OFF AUTOUIC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(PELLORY_SANITIZE)
  target_sources(pellory_pdfrun_helper PRIVATE ${PELLORY_NO_LEAK_CHECK})
endif()

# The logic tests run the tools; the test target exists once every tests.cmake is read.
cmake_language(DEFER CALL add_dependencies tests_logic pellory_faults pellory_pdfjob pellory_pdfrun_helper)
