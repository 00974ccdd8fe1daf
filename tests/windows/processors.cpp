// Prints how many processors the engine's passes take this process to have
// (platform::processorsAvailable: those of its affinity mask), so that the
// same-bytes test can show that its runs under different affinities really
// ran on different numbers of threads.
#include <cstdio>

#include "engine/platform.h"

int main() {
    std::printf("%d\n", velstra2::platform::processorsAvailable());
    return 0;
}
