// Puts the settings record and the program-wide values that tests change (the
// date pattern, the window ports) in their start-up state while a test runs,
// and back again when it ends.
#pragma once
#include <string>

namespace PelloryTest {

class TCleanGlobals {
public:
    TCleanGlobals();
    ~TCleanGlobals();
    TCleanGlobals(const TCleanGlobals&) = delete;
    TCleanGlobals& operator=(const TCleanGlobals&) = delete;

private:
    std::string savedPattern;
};

} // namespace PelloryTest
