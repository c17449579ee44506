#include "SystemClock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace Platform {

TDateTime TSystemClock::Now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The local-time breakdown is costly and the extract reader asks for the
    // year at every date line: it is worked out once a second.
    if (t != cachedTime) {
        std::tm local {};
        localtime_r(&t, &local);
        cachedDays = DayNumber(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday);
        cachedSeconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
        cachedTime = t;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return static_cast<double>(cachedDays) + (cachedSeconds + ms / 1000.0) / 86400.0;
}

double TSystemClock::SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void TSystemClock::Sleep(double seconds)
{
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace Platform
