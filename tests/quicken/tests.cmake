# The tests of this folder, by kind (tests/CMakeLists.txt builds them).
