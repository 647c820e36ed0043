// Builds the example production "demo.vqz" from the sources in examples/ and
// content made here, through the system's own writers. Runs at build time
// without a display. The content comes from tools/demo/, one file per
// subsystem (see tools/demo/Demo.h for how to add some).
//
//   qm_build_demo OUTPUT EXAMPLES_DIR FONT_FILE
#include <cstdio>
#include <exception>

#include "tools/demo/Demo.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT EXAMPLES_DIR FONT_FILE\n", argv[0]);
        return 2;
    }
    try {
        Demo::Context demo(argv[2], argv[3]);
#define QM_DEMO_CONTENT(Subsystem) Demo::add##Subsystem(demo);
#include "tools/demo/Contents.def"
#undef QM_DEMO_CONTENT
        demo.save(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm_build_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
