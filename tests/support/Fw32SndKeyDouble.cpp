// A stand-in for the outside keystroke library, built by the tests as
// libfw32sndkey.so: its entry of ordinal 1 records the script it is given (the
// length byte and the characters) and answers the number in FW32SNDKEY_RESULT
// (0 when that is not set).
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
std::string lastScript;
}

extern "C" __attribute__((visibility("default"))) std::int32_t FW32SNDKEY_Ordinal1(const unsigned char* script)
{
    lastScript.assign(reinterpret_cast<const char*>(script), 1u + script[0]);
    const char* result = std::getenv("FW32SNDKEY_RESULT");
    return result ? std::atoi(result) : 0;
}

// The last script received, length byte first; its size in *size.
extern "C" __attribute__((visibility("default"))) const char* FW32SNDKEY_LastScript(int* size)
{
    *size = static_cast<int>(lastScript.size());
    return lastScript.data();
}
