// Records that store a run of floats field by field, read and written in one
// call each.
#pragma once

#include <initializer_list>
#include <istream>
#include <ostream>

#include "core/Streamable.h"

namespace SG {

inline void readFloats(std::istream& in, std::initializer_list<float*> fields) {
    for (float* field : fields)
        Core::readFloat(in, *field);
}

inline void writeFloats(std::ostream& out, std::initializer_list<float> fields) {
    for (float field : fields)
        Core::writeFloat(out, field);
}

} // namespace SG
