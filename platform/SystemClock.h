// The real clock: local time for dates, a steady clock for waits.
#pragma once
#include "Services.h"

namespace Platform {

class TSystemClock : public IClock {
public:
    TDateTime Now() override;
    double SteadySeconds() override;
    void Sleep(double seconds) override;
};

} // namespace Platform
