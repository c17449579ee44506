// Running a piece of a test as a user who owns none of the test's files, as a
// user of a shared installation would be.
#pragma once
#include <functional>
#include <string>

namespace PelloryTest {

// Runs body in a child process; as root the child first becomes the user nobody
// (otherwise it stays the caller, whom the test keeps out by permissions).
// Answers the text of the exception body raised, empty when it went through.
std::string RunAsAnotherUser(const std::function<void()>& body);

} // namespace PelloryTest
