// search/limits.cpp: the limits of a search and their start-up values.
#include "search/search.h"

int max_depth = DEFAULT_MAX_DEPTH;
int max_time = DEFAULT_MAX_TIME;
int time_limited = 0;

void ResetSearchLimits(int ceiling) {
    max_depth = DEFAULT_MAX_DEPTH;
    max_time = DEFAULT_MAX_TIME;
    time_limited = 0;
    depth_ceiling = ceiling;
}
