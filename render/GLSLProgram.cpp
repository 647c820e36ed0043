#include "render/GLSLProgram.h"

namespace Rend {

int32_t GLSLProgram::getSamplerUnit(const std::string& name) const {
    for (const Sampler& s : m_samplers)
        if (s.name == name)
            return s.unit;
    return -1;
}

} // namespace Rend
