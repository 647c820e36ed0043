/*
 * Passes the mode through as it stands, so unknown values survive a round trip.
 */
#include "core/Function.h"

namespace Core {

void Function::read(std::istream& in) {
    readInt32(in, m_mode);
}

void Function::write(std::ostream& out) const {
    writeInt32(out, m_mode);
}

} // namespace Core
