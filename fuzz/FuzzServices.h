// Quiet platform services for the fuzz targets: every box is answered with its
// first button, the clock stands still at a fixed day, sleeping costs nothing.
#pragma once
#include "platform/Services.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace PelloryFuzz {

class TQuietBoxes : public Platform::IMessageBoxes {
public:
    int Show(const Platform::TMessageBox& box) override;
    int Shown = 0;
};

class TStillClock : public Platform::IClock {
public:
    Platform::TDateTime Now() override { return 46377.5; } // 21 December 2026, noon
    double SteadySeconds() override { return steady; }
    void Sleep(double seconds) override { steady += seconds; }
    double steady = 0;
};

// Installs the quiet services once per process.
void InstallQuietServices();
TQuietBoxes& QuietBoxes();

// A file of this process's own with the bytes, rewritten for each input.
const std::string& WriteInputFile(const std::uint8_t* data, std::size_t size);

} // namespace PelloryFuzz
