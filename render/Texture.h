#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Streamable.h"

namespace Rend {

// A named GPU image, bound to a texture unit by the renderer and found by name
// in the texture library. The kinds say which names they answer to and how they
// upload.
class Texture : public Core::Streamable {
public:
    // The base record: the filter mode.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    virtual bool hasName(const std::string& name) const = 0;
    // Makes the texture current on the active unit, uploading it first when needed.
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void upload() = 0;
    virtual void unload() = 0;
    virtual std::string getName() const = 0;

    GLuint getId() const { return m_id; }
    GLenum getTarget() const { return m_target; }
    int32_t getFilter() const { return m_filter; }
    void setFilter(int32_t filter) { m_filter = filter; }

protected:
    GLuint m_id = 0;
    GLenum m_target = 0;
    int32_t m_filter = 1; // linear
};

} // namespace Rend
