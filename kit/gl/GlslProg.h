#pragma once
// GLSL programs built from a vertex and a fragment text with a version and compile-time defines.
//
// Preprocessing, per stage: when the text has its own "#version" line, that line comes first
// (and is removed from where it stood); otherwise "#version <version>" of the format. Then one
// "#define NAME" or "#define NAME VALUE" line per define, in the order given. Then the rest of the
// text unchanged.
//
// Attribute locations are fixed before linking: ciPosition 0, ciTexCoord0 1, ciNormal 2, ciColor 3
// (so a caller feeding raw buffers at those locations reaches the kit's standard inputs). Other
// inputs get what the linker assigns.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "kit/gl/Exception.h"
#include "kit/resources/Resources.h"

namespace kit::gl {

class Context;
class GlslProg;
using GlslProgRef = std::shared_ptr<GlslProg>;

class GlslProg {
  public:
    class Format {
      public:
        Format& version(int v) {
            mVersion = v;
            return *this;
        }
        Format& vertex(const std::string& text) {
            mVertex = text;
            return *this;
        }
        Format& vertex(const DataSourceRef& source);
        Format& fragment(const std::string& text) {
            mFragment = text;
            return *this;
        }
        Format& fragment(const DataSourceRef& source);
        Format& define(const std::string& name) {
            mDefines.emplace_back(name, std::string());
            return *this;
        }
        Format& define(const std::string& name, const std::string& value) {
            mDefines.emplace_back(name, value);
            return *this;
        }
        // A name for log entries and exception texts (the source paths, for example).
        Format& label(const std::string& l) {
            mLabel = l;
            return *this;
        }

        int getVersion() const { return mVersion; }
        const std::string& getVertex() const { return mVertex; }
        const std::string& getFragment() const { return mFragment; }
        const std::vector<std::pair<std::string, std::string>>& getDefines() const { return mDefines; }
        const std::string& getLabel() const { return mLabel; }

      private:
        int mVersion = 330;
        std::string mVertex;
        std::string mFragment;
        std::vector<std::pair<std::string, std::string>> mDefines;
        std::string mLabel;
    };

    // Throws GlslProgCompileExc or GlslProgLinkExc with the driver's log.
    static GlslProgRef create(const Format& format);
    static GlslProgRef create(const std::string& vertexText, const std::string& fragmentText);
    ~GlslProg();
    GlslProg(const GlslProg&) = delete;
    GlslProg& operator=(const GlslProg&) = delete;

    // The text handed to the compiler for one stage.
    static std::string preprocess(const std::string& text, int version,
                                  const std::vector<std::pair<std::string, std::string>>& defines);

    GLuint getHandle() const { return mHandle; }
    const std::string& getLabel() const { return mLabel; }
    void bind() const;

    // Setting a name the program does not declare, or a value whose type differs from the
    // declaration, changes nothing and warns once per program and name. A type mismatch is logged
    // at once: "Uniform type mismatch for " followed by the name in double quotes. Unknown names
    // are gathered and logged by reportUnknownUniforms (or when the program goes), one line per
    // program: "Unknown uniform: " followed by each name in double quotes, separated by ", ".
    // An int is accepted for int, bool and sampler uniforms. The value goes to this program
    // whichever is bound, and the bound program stays bound.
    void uniform(std::string_view name, int value) const;
    void uniform(std::string_view name, float value) const;
    void uniform(std::string_view name, const glm::vec2& value) const;
    void uniform(std::string_view name, const glm::vec3& value) const;
    void uniform(std::string_view name, const glm::vec4& value) const;
    void uniform(std::string_view name, const glm::ivec2& value) const;
    void uniform(std::string_view name, const glm::mat3& value, bool transpose = false) const;
    void uniform(std::string_view name, const glm::mat4& value, bool transpose = false) const;
    // Attaches the named uniform block to a uniform-buffer binding point; an unknown block name
    // warns as an unknown uniform does.
    void uniformBlock(std::string_view name, GLuint binding) const;

    struct UniformInfo {
        GLint location;
        GLenum type;
        GLint count;
    };
    // nullptr when the program has no active uniform of that name ("a[0]" and "a" both name
    // the first element of an array).
    const UniformInfo* findUniform(std::string_view name) const;
    // The kit's matrix uniforms, found once at link time; each is nullptr when the program does not
    // declare it with its type (mat4, or mat3 for the normal matrix).
    enum StandardUniform {
        kModelMatrix,
        kViewMatrix,
        kProjectionMatrix,
        kModelView,
        kModelViewProjection,
        kViewProjection,
        kViewMatrixInverse,
        kModelMatrixInverse,
        kNormalMatrix,
        kStandardUniformCount
    };
    static const char* standardUniformName(StandardUniform u);
    const UniformInfo* standardUniform(StandardUniform u) const {
        return mStandard[u].location >= 0 ? &mStandard[u] : nullptr;
    }
    // -1 when the program has no active input of that name.
    GLint getAttribLocation(std::string_view name) const;
    // The location of ciColor, found once at link time (-1 without it).
    GLint colorAttribLocation() const { return mColorLocation; }
    // GL type of an active input (GL_FLOAT_MAT4 ...), or 0.
    GLenum getAttribType(std::string_view name) const;

    // Logs, for every program, the unknown names gathered since the last call, in one line; a line
    // that another program of the same label would repeat is said once.
    static void reportUnknownUniforms();

    // The kit program with this GL name in the current context; nullptr when there is none.
    static GlslProg* findByHandle(GLuint handle);

  private:
    // What the program has under one name, found once at link time or at the first use of a
    // name it lacks. Names are looked up in a small open-addressing table, without building
    // strings; a name's record moves when the table grows.
    struct Name {
        UniformInfo uniform{-1, 0, 0}; // location -1: no such uniform
        GLuint block = GL_INVALID_INDEX;
        bool warned = false;
    };
    struct Slot {
        uint64_t hash = 0;
        uint32_t text = 0, length = 0; // the name in mNameTexts
        bool used = false;
        Name name;
    };
    GlslProg() = default;
    // Records the linked program's active uniforms, uniform blocks and attributes.
    void readInterface();
    Name& name(std::string_view text) const; // found or added
    const Name* findName(std::string_view text) const;
    // True the first time a name is warned about in this program.
    bool firstWarning(std::string_view text) const;
    void warn(const std::string& text) const;
    void noteUnknown(std::string_view name) const;
    // Says nothing when `said` already holds the same line (two programs built from the same texts).
    void logUnknownNames(std::set<std::string>* said = nullptr) const;
    template <typename T, typename Setter>
    void setUniform(std::string_view name, GLenum type, const T& value, Setter setter) const;

    GLuint mHandle = 0;
    const Context* mContext = nullptr;
    std::string mLabel;
    bool mSetsDirectly = false;       // glProgramUniform* is there: no binding needed to set a value
    mutable std::vector<Slot> mSlots; // a power of two, at most half used
    mutable size_t mSlotsUsed = 0;
    mutable std::string mNameTexts;
    mutable std::vector<std::string> mUnreportedUnknown; // warned about, not yet logged
    UniformInfo mStandard[kStandardUniformCount];
    GLint mColorLocation = -1;
    std::map<std::string, std::pair<GLint, GLenum>, std::less<>> mAttribs;
};

} // namespace kit::gl
