// board/clock.cpp: the millisecond clock that times searches and book compilations.
#include "board/board.h"

#include <ctime>

uint32_t GetTicks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}
