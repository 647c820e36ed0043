// Counting what a draw rasterises with an occlusion query, to hold the drawn
// work's fill estimate against the GPU's own count.
#pragma once

#include <GL/glew.h>

#include <cstdint>

namespace TestSupport {

// The samples that draw() makes pass, with the depth test off so that every
// fragment it rasterises is counted (other states as the caller left them,
// which draw() may change; the depth test is put back as it was).
template <class Draw> uint64_t samplesPassed(Draw&& draw) {
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    draw();
    glDisable(GL_DEPTH_TEST);
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    if (depth)
        glEnable(GL_DEPTH_TEST);
    return samples;
}

} // namespace TestSupport
