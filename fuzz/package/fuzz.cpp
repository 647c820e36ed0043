// Loads arbitrary bytes as a package, once as a plain ".vqc" file and once as a
// ".vqz" file (gzip data or, when it is not gzip, the bytes as they are), with
// every class registered and the libraries set up as the player has them, so a
// whole production's entries are read: pictures, fonts, programs, textures and
// materials, meshes, scenes and the track. A package that loads must write back
// to bytes that read and write again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/VQCFormat.h"
#include "fuzz/support/HeldCheck.h"
#include "player/Libraries.h"

namespace {

std::string g_folder, g_plain, g_gzip;

void removeFiles() {
    unlink(g_gzip.c_str());
    unlink(g_plain.c_str());
    rmdir(g_folder.c_str());
}

bool setUp() {
    char folder[] = "/tmp/qm-fuzz-package-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_folder = folder;
    g_plain = g_folder + "/input.vqc";
    g_gzip = g_folder + "/input.vqz";
    if (symlink(g_plain.c_str(), g_gzip.c_str()) != 0)
        std::abort();
    std::atexit(removeFiles);
    Libraries::registerClasses();
    // A closed log: lines are dropped instead of flushed to disk one by one.
    Core::Log::destroyInstance();
    return true;
}

// Empty libraries for every input, as a player starts with. Creating the image
// manager registers the image resource.
void freshLibraries() {
    Libraries::destroyLibraries();
    Libraries::init();
}

void checkRoundTrip(Core::VQCFormat& package) {
    std::ostringstream first;
    package.write(first);
    std::istringstream in(first.str());
    package.read(in);
    std::ostringstream second;
    package.write(second);
    if (first.str() != second.str())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    {
        std::ofstream out(g_plain, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const std::string* name : {&g_plain, &g_gzip}) {
        freshLibraries();
        Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
        try {
            FuzzSupport::checkHeld(
                "package", [&] { package->load(*name); },
                name == &g_gzip ? FuzzSupport::gzipStreamBytes() : 0);
        } catch (const std::runtime_error&) {
            continue;
        }
        checkRoundTrip(*package);
    }
    return 0;
}
