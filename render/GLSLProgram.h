#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/StoredCount.h"

namespace Core {
class Resource;
}

namespace Rend {

// A GPU program of the renderer's program list, found there by its name.
class Program : public Core::Countable, public Core::IndexedName {
public:
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { rename(m_name, name); }
    const std::string& getSourceName() const { return m_sourceName; }
    void setSourceName(const std::string& name) { m_sourceName = name; }
    // The GL name of the linked program object; 0 while the program is not built.
    uint32_t getHandle() const { return m_handle; }

    // Makes the program current, building it first when it is not built.
    virtual void bind() = 0;
    virtual void unbind() = 0;
    // Builds the GL objects; unload deletes them.
    virtual void upload() = 0;
    virtual void unload() = 0;
    // Takes the program's text from the resource's bytes and builds it.
    virtual void load(const Core::Resource& resource);

protected:
    uint32_t m_handle = 0;

private:
    std::string m_name;
    std::string m_sourceName;
};

// A program built from a vertex, a fragment and an optional geometry stage, each
// compiled from its text or taken over from another program. Uniforms and
// attributes are set by name; samplers get texture units 0, 1, 2 ... in the order
// OpenGL lists them. A geometry text without a "#version" line is compiled as GLSL
// 1.50 with triangles in and a strip of at most 48 vertices out.
//
// A program whose text was refused, or whose build failed, stays harmless: it is
// not built again by bind, and its tables stay empty, so setters do nothing. A
// build failure keeps the failed program object as the handle.
class GLSLProgram : public Program {
public:
    struct Sampler {
        std::string name;
        int32_t unit = 0;
        int32_t type = 0;
    };
    struct Uniform {
        std::string name;
        int32_t location = -1;
        int32_t type = 0;
        int32_t size = 0;
    };
    using Attribute = Uniform;

    GLSLProgram();
    ~GLSLProgram() override;

    // Setting a stage text ends a stage taken over from another program and lets a
    // refused program be built again.
    void setVertexSource(const std::string& text) { setSource(kVertex, text); }
    void setFragmentSource(const std::string& text) { setSource(kFragment, text); }
    void setGeometrySource(const std::string& text) { setSource(kGeometry, text); }
    const std::string& getVertexSource() const { return m_stages[kVertex].source; }
    const std::string& getFragmentSource() const { return m_stages[kFragment].source; }
    const std::string& getGeometrySource() const { return m_stages[kGeometry].source; }
    // GL shader object names, 0 when none.
    uint32_t getVertexShader() const { return m_stages[kVertex].shader; }
    uint32_t getFragmentShader() const { return m_stages[kFragment].shader; }
    uint32_t getGeometryShader() const { return m_stages[kGeometry].shader; }

    // Parses the text and builds the program when a context is current (otherwise
    // the first bind builds it, and a failure there is only logged). A refused
    // text or a failed build is logged, and throws std::runtime_error; a text
    // without a vertex or a fragment stage is logged and leaves the program empty.
    void load(const Core::Resource& resource) override;
    // Throws std::runtime_error with the compiler and linker report when a stage
    // does not compile or the program does not link or validate.
    void upload() override;
    // Deletes the program object and the shader objects compiled for it; the texts
    // stay, so a later bind builds again.
    void unload() override;
    void bind() override;
    void unbind() override;

    // True when the text was refused or the last build failed.
    bool hasFailed() const { return m_failed; }

    // Charges the program as one a stored record makes, before it loads: its
    // object, name and placeBytes (its place in a list) now, its stage texts
    // as a load sets them, and what each build leaves the driver holding
    // while it is built. Throws std::runtime_error("unable to read GLSL
    // program") past the content total; texts past it are refused as a bad
    // text is, and a build past it is dropped as a failed one.
    void chargeAsStored(int64_t placeBytes);
    // Bytes of the content total the program holds now.
    int64_t getChargedBytes() const { return m_storedCharge.bytes() + m_builtCharge.bytes(); }

    // A new program with a's vertex, b's fragment and c's geometry stage (c may be
    // null), built at once; null when a or b is.
    static Core::Ref<GLSLProgram> combine(const Core::Ref<GLSLProgram>& a, const Core::Ref<GLSLProgram>& b,
                                          const Core::Ref<GLSLProgram>& c);

    // First record of that exact name; -1 when there is none. Array uniforms are
    // listed under their plain name.
    int32_t getSamplerUnit(const std::string& name) const;
    int32_t getUniformLocation(const std::string& name) const;
    int32_t getAttribLocation(const std::string& name) const;
    const std::vector<Sampler>& getSamplers() const { return m_samplers; }
    const std::vector<Uniform>& getUniforms() const { return m_uniforms; }
    const std::vector<Attribute>& getAttributes() const { return m_attributes; }

    // Setters by name; a name that is not in the table does nothing. The program
    // must be current.
    void setUniform1f(const std::string& name, float x);
    void setUniform2f(const std::string& name, float x, float y);
    void setUniform3f(const std::string& name, float x, float y, float z);
    void setUniform4f(const std::string& name, float x, float y, float z, float w);
    void setUniform1fv(const std::string& name, const float* v);
    void setUniform2fv(const std::string& name, const float* v);
    void setUniform3fv(const std::string& name, const float* v);
    void setUniform4fv(const std::string& name, const float* v);
    void setUniformMatrix2fv(const std::string& name, bool transpose, const float* m);
    void setUniformMatrix3fv(const std::string& name, bool transpose, const float* m);
    void setUniformMatrix4fv(const std::string& name, bool transpose, const float* m);
    void setVertexAttrib1f(const std::string& name, float x);
    void setVertexAttrib2f(const std::string& name, float x, float y);
    void setVertexAttrib3f(const std::string& name, float x, float y, float z);
    void setVertexAttrib4f(const std::string& name, float x, float y, float z, float w);
    void setVertexAttrib1fv(const std::string& name, const float* v);
    void setVertexAttrib2fv(const std::string& name, const float* v);
    void setVertexAttrib3fv(const std::string& name, const float* v);
    void setVertexAttrib4fv(const std::string& name, const float* v);
    void setVertexAttribPointer(const std::string& name, int32_t size, uint32_t type, uint8_t normalize,
                                int32_t stride, const void* pointer);
    void enableVertexAttribArray(const std::string& name);
    void disableVertexAttribArray(const std::string& name);

protected:
    std::vector<Sampler> m_samplers;

private:
    enum StageIndex { kVertex, kFragment, kGeometry, kStageCount };
    struct Stage {
        std::string source;
        uint32_t shader = 0;
        bool owned = false;              // compiled here, deleted by unload
        Core::Ref<GLSLProgram> donor;    // the program whose compiled stage this one takes
    };

    void setSource(StageIndex index, const std::string& text);
    [[noreturn]] void refuse(const std::string& message);
    void takeDonorStages();
    void compileStage(StageIndex index, uint32_t type, const char* label);
    void readUniforms(std::vector<Sampler>& samplers, std::vector<Uniform>& uniforms) const;
    void readAttributes();
    std::string buildReport(int status) const;

    // Builds, measuring what the driver keeps for a stored program.
    void build();

    Stage m_stages[kStageCount];
    bool m_failed = false;
    bool m_buildOnBind = false;
    bool m_stored = false;
    Core::ReadCharge m_storedCharge;
    // Of the stored charge, what the stage texts hold.
    int64_t m_sourceBytes = 0;
    Core::ContentCharge m_builtCharge;
    std::vector<Uniform> m_uniforms;
    std::vector<Attribute> m_attributes;
};

} // namespace Rend
