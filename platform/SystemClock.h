// The real clock: local time for dates, a steady clock for waits.
#pragma once
#include "Services.h"

#include <ctime>

namespace Platform {

class TSystemClock : public IClock {
public:
    TDateTime Now() override;
    double SteadySeconds() override;
    void Sleep(double seconds) override;

private:
    std::time_t cachedTime = -1;
    long long cachedDays = 0;
    double cachedSeconds = 0;
};

} // namespace Platform
