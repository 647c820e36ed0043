#pragma once

#include <istream>

#include "core/Factory.h"
#include "core/Resource.h"

namespace Rend {

// A package entry holding one GLSL program text. Reading it builds the program and
// adds it to the renderer's program list under the resource's name, even when the
// text is refused or the build fails, so loading goes on. It stores nothing beyond
// the resource record, and writes back the text it read as it was.
class GLSLResource : public Core::Resource {
public:
    void read(std::istream& in) override;
};

CORE_CREATOR(GLSLResource);

} // namespace Rend
