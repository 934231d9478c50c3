#include "platform/TickCount.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<quint32> TickOffset{0};
}

quint32 GetTickCount()
{
    // CLOCK_BOOTTIME keeps counting through suspend, as the system's uptime does.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const quint64 ms = quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
    return quint32(ms) + TickOffset.load();
}

void SetTickCountOffset(quint32 offset)
{
    TickOffset.store(offset);
}
