#include "render/Texture.h"

#include <stdexcept>
#include <typeinfo>

#include "core/TypeName.h"

namespace Rend {

void Texture::read(std::istream& in) {
    if (!Core::readInt32(in, m_filter))
        throw std::runtime_error("unable to read " + Core::typeName(typeid(*this)) +
                                 ": unexpected end of data");
}

void Texture::write(std::ostream& out) const {
    Core::writeInt32(out, m_filter);
}

} // namespace Rend
