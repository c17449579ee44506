# Installing: the program directory that `cmake --install` makes, the launcher of the
# Debian package, and the package itself (each a few seconds; no chroot: that is
# scripts/package-check, run by hand).
add_test(NAME install_program_directory
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/program-dir.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_test(NAME install_launcher
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/launcher.sh ${CMAKE_SOURCE_DIR}/packaging/pellory.in)
add_test(NAME install_run_folder
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-folder.sh ${CMAKE_SOURCE_DIR}/scripts/run-folder)
set_tests_properties(install_run_folder PROPERTIES SKIP_RETURN_CODE 77)
# The package is made from the ordinary build only.
if(NOT PELLORY_SANITIZE)
  add_test(NAME install_debian_package
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
endif()
