#pragma once

#include <istream>
#include <ostream>

#include "core/Streamable.h"
#include "math/Vector.h"

namespace Rend {

// Fields shared by the renderer's stored records: a four-float vector or colour
// (x, y, z, w). A short read leaves the stream failed for the record's check.
inline void readVector4(std::istream& in, Math::Vector4& v) {
    for (int i = 0; i < 4; ++i)
        Core::readFloat(in, v[i]);
}

inline void writeVector4(std::ostream& out, const Math::Vector4& v) {
    for (int i = 0; i < 4; ++i)
        Core::writeFloat(out, v[i]);
}

} // namespace Rend
