// Reads image resources from arbitrary bytes through the class factory, as a
// package reads its picture entries: one typed record after another (at most
// eight), each loading its picture file (PNG, JPEG, ...) or its cube-map text
// into a fresh image manager, so a cube map can name the pictures read before
// it. Whatever reads must write back the bytes it was read from, and every image
// the manager holds must be whole.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "fuzz/support/HeldCheck.h"
#include "fuzz/support/Images.h"
#include "image/ImageManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        Core::registerClasses();
        // A closed log: lines are dropped instead of flushed to disk one by one.
        Core::Log::destroyInstance();
        return true;
    }();
    (void)registered;
    // Creating the manager registers the image resource class.
    Img::ImageManager::destroy();
    Img::ImageManager& manager = Img::ImageManager::instance();

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    std::vector<Core::Ref<Core::Resource>> records;
    records.reserve(8);
    try {
        FuzzSupport::checkHeld("image resources", [&] {
            for (int i = 0; i < 8 && in.peek() != std::char_traits<char>::eof(); ++i)
                records.push_back(Core::readObject<Core::Resource>(in));
        });
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::ostringstream out;
    for (const auto& record : records)
        Core::writeObject(out, record);
    in.clear();
    if (out.str() != bytes.substr(0, static_cast<size_t>(in.tellg())))
        __builtin_trap();
    for (const auto& image : manager.getImages())
        FuzzSupport::checkImage(*image);
    Img::ImageManager::destroy();
    return 0;
}
