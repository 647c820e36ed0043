#include "render/Texture.h"

#include <stdexcept>

namespace Rend {

void Texture::read(std::istream& in)
{
    if (!Core::readInt32(in, m_filter))
        throw std::runtime_error("unable to read texture");
}

void Texture::write(std::ostream& out) const { Core::writeInt32(out, m_filter); }

} // namespace Rend
