#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

void check(bool ok, const char* target, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

}  // namespace qv::fuzz
