#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"

namespace Rend {

// A GPU program of the renderer's program list, found there by its name.
class Program : public Core::Countable {
public:
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void upload() = 0;
    virtual void unload() = 0;

private:
    std::string m_name;
};

// A program built from GLSL stage texts. Its samplers get texture units when it
// is built.
class GLSLProgram : public Program {
public:
    struct Sampler {
        std::string name;
        int32_t unit = 0;
        int32_t type = 0;
    };

    // The unit of the first sampler of that exact name; -1 when there is none.
    int32_t getSamplerUnit(const std::string& name) const;

protected:
    std::vector<Sampler> m_samplers;
};

} // namespace Rend
