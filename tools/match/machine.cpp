// tools/match/machine.cpp: how many games at once the machine has room for.
#include "tools/match/match.h"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

// Finds how many games can run side by side from the processors this process may use and the
// current load. PhysicalCores counts distinct package and core pairs, and ReadLoadAverage supplies
// the load. GamesAtOnce holds the number asked for against what FreeCores leaves, and either cuts
// it or, when forced, lets it stand with a warning.
static int ReadNumberFile(const std::string& name) {
    std::ifstream file(name);
    int value = -1;
    if (!(file >> value)) return -1;
    return value;
}

int PhysicalCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        // Without the affinity mask the online processors stand in, so hyperthreads count
        // separately here.
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? int(online) : 1;
    }
    // Two processors on the same core of the same package are one core's hyperthreads.
    std::set<std::pair<int, int>> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        const int package = ReadNumberFile(topology + "physical_package_id"),
                  core = ReadNumberFile(topology + "core_id");
        if (package < 0 || core < 0)
            cores.insert({-1, cpu});  // no topology: a core of its own
        else
            cores.insert({package, core});
    }
    return cores.empty() ? 1 : int(cores.size());
}

bool ReadLoadAverage(double load[3]) {
    std::ifstream file("/proc/loadavg");
    return bool(file >> load[0] >> load[1] >> load[2]);
}

std::string LoadText() {
    double load[3];
    if (!ReadLoadAverage(load)) return "load unknown";
    char text[64];
    snprintf(text, sizeof(text), "load %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// With 8 cores at load 2.5 this is floor(5.5) = 5. A load at or above the core count would give 0
// or less, so it is raised to 1.
int FreeCores(int cores, double load) {
    const double free = std::floor(double(cores) - load);
    return free < 1 ? 1 : int(free);
}

// When the number asked fits, *warning is left untouched. Asking for 8 with room for 5 returns 5,
// or 8 when forced, with a warning either way.
int GamesAtOnce(int asked, int cores, double load, bool force, std::string* warning) {
    const int room = FreeCores(cores, load);
    if (asked <= room) return asked;
    char text[200];
    if (force)
        snprintf(text, sizeof(text),
                 "--force-concurrency: %d games at once where %d cores at load %.2f leave room for %d", asked, cores,
                 load, room);
    else
        snprintf(text, sizeof(text), "--concurrency %d, but %d cores at load %.2f leave room for %d game%s at once",
                 asked, cores, load, room, room == 1 ? "" : "s");
    *warning = text;
    return force ? asked : room;
}
