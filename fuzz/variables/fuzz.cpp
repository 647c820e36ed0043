// Reads a typed variable map from arbitrary bytes, evaluates every variable
// into every kind of record, and checks that what it writes reads back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "core/Value.h"
#include "core/VariableMap.h"
#include "fuzz/support/HeldCheck.h"
#include "math/Classes.h"

namespace {

std::string bytesOf(const Core::VariableMap& map) {
    std::ostringstream out;
    map.write(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        Core::registerClasses();
        Math::registerClasses();
        return true;
    }();
    (void)registered;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Core::Ref<Core::VariableMap> map;
    try {
        // The map is declared outside the lambda, so it is still held when the heap is weighed
        // against its charge.
        FuzzSupport::checkHeld("variable map", [&] { map = Core::readObject<Core::VariableMap>(in); });
    } catch (const std::runtime_error&) {
        return 0;
    }
    Core::IntegerValue i;
    Core::FloatValue f;
    Core::Vector2Value v2;
    Core::Vector3Value v3;
    Core::Vector4Value v4;
    Core::StringValue s;
    Core::EnumValue e;
    // The records are shared by all variables and times, so each evaluation meets what the last
    // one left; the null entry asks for a value with no record to fill.
    Core::Value* records[] = {&i, &f, &v2, &v3, &v4, &s, &e, nullptr};
    for (const auto& variable : map->getVariables())
        for (float t : {-1e9f, -1.0f, 0.0f, 0.5f, 3.0f, 1e9f})
            for (Core::Value* record : records)
                map->evaluate(variable->getName(), t, record);

    const std::string first = bytesOf(*map);
    Core::Ref<Core::VariableMap> again(new Core::VariableMap);
    std::istringstream reread(first);
    // bytesOf calls the map's own write, so its bytes go back through the map's own read, not
    // through readObject as the input did. No catch here: an error on bytes the map itself wrote
    // stops the process.
    again->read(reread);
    if (bytesOf(*again) != first)
        __builtin_trap();
    // Run last, as the comparison above needs the map's times as they were read.
    map->shiftTime(1.5f);
    map->scaleTime(0.0f, -2.0f);
    return 0;
}
