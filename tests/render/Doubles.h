// Stand-ins for the programs and textures that the render states bind: they
// record what the renderer asks of them in a shared journal.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "render/GLSLProgram.h"
#include "render/Texture.h"

namespace TestDoubles {

using Journal = std::vector<std::string>;

// A GLSL program whose samplers have the units it was given.
class FakeProgram : public Rend::GLSLProgram {
public:
    FakeProgram(const std::string& name, Journal* journal, std::vector<Sampler> samplers = {})
        : m_journal(journal) {
        setName(name);
        m_samplers = std::move(samplers);
    }
    void bind() override { note("bind"); }
    void unbind() override { note("unbind"); }
    void upload() override {}
    void unload() override {}

private:
    void note(const char* what) {
        if (m_journal)
            m_journal->push_back(std::string(what) + " " + getName());
    }
    Journal* m_journal;
};

// A 2D texture of one pixel that uploads at its first bind; the journal notes
// the unit each bind and unbind happened on ("bind rock@2").
class FakeTexture : public Rend::Texture {
public:
    FakeTexture(const std::string& name, Journal* journal) : m_name(name), m_journal(journal) {
        m_target = GL_TEXTURE_2D;
    }
    ~FakeTexture() override { unload(); }
    bool hasName(const std::string& name) const override { return name == m_name; }
    std::string getName() const override { return m_name; }
    void upload() override {
        glGenTextures(1, &m_id);
        glBindTexture(GL_TEXTURE_2D, m_id);
        const uint32_t white = 0xffffffff;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    }
    void unload() override {
        if (m_id)
            glDeleteTextures(1, &m_id);
        m_id = 0;
    }
    void bind() override {
        if (!m_id)
            upload();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_id);
        note("bind");
    }
    void unbind() override {
        glDisable(GL_TEXTURE_2D);
        note("unbind");
    }

private:
    void note(const char* what) {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        if (m_journal)
            m_journal->push_back(std::string(what) + " " + m_name + "@" +
                                 std::to_string(active - GL_TEXTURE0));
    }
    std::string m_name;
    Journal* m_journal;
};

} // namespace TestDoubles
