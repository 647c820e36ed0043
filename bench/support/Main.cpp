/*
 * Passes the command line to BenchSupport::run and exits with its result.
 */
#include "bench/support/BenchMain.h"

int main(int argc, char** argv) {
    return BenchSupport::run(argc, argv);
}
