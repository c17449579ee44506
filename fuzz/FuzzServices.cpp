#include "FuzzServices.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace PelloryFuzz {

int TQuietBoxes::Show(const Platform::TMessageBox& box)
{
    ++Shown;
    for (unsigned bit = 1; bit <= Platform::mbIgnore; bit <<= 1)
        if (box.Buttons & bit) return Platform::ButtonResult(static_cast<Platform::TMsgDlgBtn>(bit));
    return Platform::mrOk;
}

TQuietBoxes& QuietBoxes()
{
    static TQuietBoxes boxes;
    return boxes;
}

void InstallQuietServices()
{
    static TStillClock clock;
    Platform::Services().Boxes = &QuietBoxes();
    Platform::Services().Clock = &clock;
}

const std::string& WriteInputFile(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/pellory-fuzz-" + std::to_string(::getpid());
    }();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

} // namespace PelloryFuzz
