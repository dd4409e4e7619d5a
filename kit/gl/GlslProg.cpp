/*
 * Compiles and links GLSL programs, records their uniforms, uniform blocks and attributes, and
 * sets uniforms by name. create runs preprocess on both stages so the #version line and defines
 * come first, then compiles and links with fixed ci* attribute locations. It reads the interface
 * into a per-program open-addressing name table and registers the program under its GL context and
 * handle, so findByHandle can map GL's current program back to it. Setters check name and type,
 * then write through glProgramUniform* or by binding briefly. Unknown names are gathered per
 * program and logged in batches.
 */
#include "kit/gl/GlslProg.h"

#include <algorithm>
#include <cctype>

#include <glm/gtc/type_ptr.hpp>

#include "kit/gl/Context.h"
#include "kit/log/Log.h"

namespace kit::gl {

namespace {

// Kit programs by GL context and name (names repeat across contexts).
using RegistryKey = std::pair<const Context*, GLuint>;
// Holds plain pointers for the life of the process: each program adds itself in create and removes
// its own entry in its destructor.
std::map<RegistryKey, GlslProg*>& registry() {
    static std::map<RegistryKey, GlslProg*> r;
    return r;
}

// Programs holding unknown names not yet logged, in the order their first one came.
std::vector<const GlslProg*>& withUnreportedNames() {
    static std::vector<const GlslProg*> programs;
    return programs;
}

// Whether `line` is a "#version" directive ("#", optional blanks, "version").
bool isVersionLine(const std::string& text, size_t begin, size_t end) {
    size_t i = begin;
    while (i < end && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i >= end || text[i] != '#')
        return false;
    ++i;
    while (i < end && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // The word must end the line or be followed by a non-alphanumeric character, so "# version
    // 330" counts and "#versions" does not.
    return text.compare(i, 7, "version") == 0 && (i + 7 == end || !std::isalnum((unsigned char)text[i + 7]));
}

// Sampler uniforms take int values, the texture unit, and setUniform accepts an int for any type
// listed here.
bool isSamplerType(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_1D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
    case GL_INT_SAMPLER_1D:
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE:
    case GL_INT_SAMPLER_1D_ARRAY:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_INT_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_2D_RECT:
    case GL_UNSIGNED_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_1D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_2D_RECT:
        return true;
    default:
        return false;
    }
}

const char* typeName(GLenum type) {
    switch (type) {
    case GL_INT:
        return "int";
    case GL_BOOL:
        return "bool";
    case GL_FLOAT:
        return "float";
    case GL_FLOAT_VEC2:
        return "vec2";
    case GL_FLOAT_VEC3:
        return "vec3";
    case GL_FLOAT_VEC4:
        return "vec4";
    case GL_INT_VEC2:
        return "ivec2";
    case GL_INT_VEC3:
        return "ivec3";
    case GL_INT_VEC4:
        return "ivec4";
    case GL_FLOAT_MAT3:
        return "mat3";
    case GL_FLOAT_MAT4:
        return "mat4";
    default:
        return isSamplerType(type) ? "sampler" : "other";
    }
}

std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating null; trimming to `written` drops it, and an
    // empty log stays empty.
    std::string log(size_t(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0) {
        if (program)
            glGetProgramInfoLog(object, length, &written, log.data());
        else
            glGetShaderInfoLog(object, length, &written, log.data());
    }
    log.resize(size_t(written));
    return log;
}

GLuint compileStage(GLenum stage, const std::string& text, const std::string& label) {
    GLuint shader = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        const std::string log = infoLog(shader, false);
        glDeleteShader(shader);
        // Any stage other than GL_VERTEX_SHADER is labelled FRAGMENT. The shader is deleted before
        // the throw, so the caller has nothing to clean up.
        throw GlslProgCompileExc(std::string(stage == GL_VERTEX_SHADER ? "VERTEX" : "FRAGMENT") +
                                 ": shader failed to compile" + (label.empty() ? "" : " (" + label + ")") +
                                 ":\n" + log);
    }
    return shader;
}

// Links the two stages (deleting them) with the standard attribute locations; throws with the
// program's log when the link fails.
GLuint linkProgram(GLuint vertex, GLuint fragment, const std::string& label) {
    GLuint handle = glCreateProgram();
    glAttachShader(handle, vertex);
    glAttachShader(handle, fragment);
    // Locations must be bound before linking, because glBindAttribLocation takes effect only at
    // link time; with them fixed, one vertex array layout serves any kit program.
    glBindAttribLocation(handle, 0, "ciPosition");
    glBindAttribLocation(handle, 1, "ciTexCoord0");
    glBindAttribLocation(handle, 2, "ciNormal");
    glBindAttribLocation(handle, 3, "ciColor");
    glLinkProgram(handle);
    // The stages are detached and deleted whether or not the link succeeds; a linked program keeps
    // its code without them.
    glDetachShader(handle, vertex);
    glDetachShader(handle, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(handle, GL_LINK_STATUS, &ok);
    if (!ok) {
        const std::string log = infoLog(handle, true);
        glDeleteProgram(handle);
        throw GlslProgLinkExc("shader program failed to link" +
                              (label.empty() ? std::string() : " (" + label + ")") + ":\n" + log);
    }
    return handle;
}

} // namespace

GlslProg::Format& GlslProg::Format::vertex(const DataSourceRef& source) {
    mVertex = source ? source->text() : std::string();
    return *this;
}

GlslProg::Format& GlslProg::Format::fragment(const DataSourceRef& source) {
    mFragment = source ? source->text() : std::string();
    return *this;
}

// Moves the first #version line to the top, or writes "#version <version>" when there is none, and
// puts each define right after it, since GLSL allows only comments and blanks before #version.
// Lines "// c", "#version 330", "void main(){}" with define ("N", "4") become "#version 330",
// "#define N 4", "// c", "void main(){}".
std::string GlslProg::preprocess(const std::string& text, int version,
                                 const std::vector<std::pair<std::string, std::string>>& defines) {
    std::string head, rest;
    bool found = false;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        if (!found && isVersionLine(text, begin, end)) {
            found = true;
            head = text.substr(begin, next - begin);
            // A version line at the very end of the text has no newline of its own; one is added
            // so the defines start on a line of their own.
            if (head.empty() || head.back() != '\n')
                head += '\n';
            rest = text.substr(0, begin) + text.substr(next);
            break;
        }
        begin = next;
    }
    if (!found) {
        head = "#version " + std::to_string(version) + "\n";
        rest = text;
    }
    for (const auto& [name, value] : defines)
        head += "#define " + name + (value.empty() ? "" : " " + value) + "\n";
    return head + rest;
}

GlslProgRef GlslProg::create(const std::string& vertexText, const std::string& fragmentText) {
    return create(Format().vertex(vertexText).fragment(fragmentText));
}

GlslProgRef GlslProg::create(const Format& format) {
    const std::string vs = preprocess(format.getVertex(), format.getVersion(), format.getDefines());
    const std::string fs = preprocess(format.getFragment(), format.getVersion(), format.getDefines());
    GLuint vertex = compileStage(GL_VERTEX_SHADER, vs, format.getLabel());
    GLuint fragment = 0;
    // If the fragment stage fails, the vertex shader is deleted before rethrowing; after this
    // point linkProgram deletes both stages.
    try {
        fragment = compileStage(GL_FRAGMENT_SHADER, fs, format.getLabel());
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    const GLuint handle = linkProgram(vertex, fragment, format.getLabel());

    GlslProgRef prog(new GlslProg());
    prog->mHandle = handle;
    prog->mLabel = format.getLabel();
    prog->readInterface();
    // With GL 4.1 or GL_ARB_separate_shader_objects, glProgramUniform* writes to a program without
    // binding it; otherwise setUniform binds it for the write.
    prog->mSetsDirectly =
        epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_separate_shader_objects");
    prog->mContext = context();
    // A later program with the same context and handle replaces this entry.
    registry()[{prog->mContext, handle}] = prog.get();
    return prog;
}

void GlslProg::readInterface() {
    const GLuint handle = mHandle;
    GLint count = 0, maxLength = 0;
    glGetProgramiv(handle, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(handle, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::string buffer(size_t(maxLength > 0 ? maxLength : 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(handle, GLuint(i), maxLength, &length, &size, &type, buffer.data());
        const std::string name(buffer.data(), size_t(length));
        const GLint location = glGetUniformLocation(handle, name.c_str());
        if (location < 0)
            continue; // a member of a uniform block
        this->name(name).uniform = {location, type, size};
        // Array uniforms are reported as "name[0]"; the same info is also stored under the bare
        // name, so "uLights[0]" and "uLights" both find it.
        const size_t bracket = name.find("[0]");
        if (bracket != std::string::npos && bracket + 3 == name.size())
            this->name(std::string_view(name).substr(0, bracket)).uniform = {location, type, size};
    }
    glGetProgramiv(handle, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    glGetProgramiv(handle, GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH, &maxLength);
    buffer.assign(size_t(maxLength > 0 ? maxLength : 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        glGetActiveUniformBlockName(handle, GLuint(i), maxLength, &length, buffer.data());
        // Active block indices run from 0 to count - 1, so i is the index glUniformBlockBinding
        // later takes.
        name(std::string_view(buffer.data(), size_t(length))).block = GLuint(i);
    }
    glGetProgramiv(handle, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(handle, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    buffer.assign(size_t(maxLength > 0 ? maxLength : 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(handle, GLuint(i), maxLength, &length, &size, &type, buffer.data());
        const std::string name(buffer.data(), size_t(length));
        mAttribs[name] = {glGetAttribLocation(handle, name.c_str()), type};
    }
    // Caches the standard matrix uniforms by StandardUniform index; one declared with the wrong
    // type (ciNormalMatrix must be mat3, the others mat4) is cached as absent, with location -1.
    for (int u = 0; u < kStandardUniformCount; ++u) {
        const UniformInfo* info = findUniform(standardUniformName(StandardUniform(u)));
        const GLenum type = u == kNormalMatrix ? GL_FLOAT_MAT3 : GL_FLOAT_MAT4;
        mStandard[u] = info && info->type == type ? *info : UniformInfo{-1, 0, 0};
    }
    mColorLocation = getAttribLocation("ciColor");
}

GlslProg::~GlslProg() {
    // Names still pending are logged now, without the deduplication reportUnknownUniforms applies,
    // and the program leaves the pending list so no dangling pointer stays in it.
    if (!mUnreportedUnknown.empty()) {
        logUnknownNames();
        auto& pending = withUnreportedNames();
        pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    }
    auto& r = registry();
    auto it = r.find({mContext, mHandle});
    // Only an entry that still points to this object is erased, so a later program registered
    // under the same context and handle keeps its entry.
    if (it != r.end() && it->second == this)
        r.erase(it);
    if (mHandle)
        glDeleteProgram(mHandle);
}

// Looks only in the current GL context; a program from another context, or one the kit did not
// make, gives null.
GlslProg* GlslProg::findByHandle(GLuint handle) {
    auto& r = registry();
    auto it = r.find({context(), handle});
    return it == r.end() ? nullptr : it->second;
}

void GlslProg::bind() const {
    glUseProgram(mHandle);
}

namespace {
uint64_t hashName(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (char c : text)
        h = (h ^ uint8_t(c)) * 0x100000001b3ull;
    return h;
}
} // namespace

// Linear probing in a power-of-two table: starts at the hash's low bits and steps forward until it
// finds the name or an empty slot. The table is never more than half full, so an empty slot always
// ends the walk.
const GlslProg::Name* GlslProg::findName(std::string_view text) const {
    if (mSlots.empty())
        return nullptr;
    const uint64_t hash = hashName(text);
    const size_t mask = mSlots.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = mSlots[i];
        if (!s.used)
            return nullptr;
        // Hash and length are compared before the text; slots hold an offset and length into
        // mNameTexts rather than the text itself.
        if (s.hash == hash && s.length == text.size() &&
            std::string_view(mNameTexts).substr(s.text, s.length) == text)
            return &s.name;
    }
}

// Finds or adds a name, on const programs too. Adding can reallocate mSlots, so a Name reference
// from an earlier call is valid only until the next addition.
GlslProg::Name& GlslProg::name(std::string_view text) const {
    if (const Name* found = findName(text))
        return const_cast<Name&>(*found);
    // Grows before an insert would pass half full: an empty table gets 16 slots, and with 8 of 16
    // used the ninth name doubles it to 32. Each old slot is reinserted by probing from its hash
    // in the new size.
    if ((mSlotsUsed + 1) * 2 > mSlots.size()) {
        std::vector<Slot> old(std::max<size_t>(16, mSlots.size() * 2));
        old.swap(mSlots);
        const size_t mask = mSlots.size() - 1;
        for (const Slot& s : old) {
            size_t i = size_t(s.hash) & mask;
            while (s.used && mSlots[i].used)
                i = (i + 1) & mask;
            if (s.used)
                mSlots[i] = s;
        }
    }
    Slot slot;
    slot.hash = hashName(text);
    // Texts are appended to one string and referred to by offset, so growing mNameTexts leaves the
    // slots valid.
    slot.text = uint32_t(mNameTexts.size());
    slot.length = uint32_t(text.size());
    slot.used = true;
    mNameTexts.append(text);
    const size_t mask = mSlots.size() - 1;
    size_t i = size_t(slot.hash) & mask;
    while (mSlots[i].used)
        i = (i + 1) & mask;
    mSlots[i] = slot;
    ++mSlotsUsed;
    return mSlots[i].name;
}

const char* GlslProg::standardUniformName(StandardUniform u) {
    // Indexed by StandardUniform value, so this order must match that enumeration.
    static const char* const kNames[kStandardUniformCount] = {
        "ciModelMatrix",       "ciViewMatrix",          "ciProjectionMatrix",
        "ciModelView",         "ciModelViewProjection", "ciViewProjection",
        "ciViewMatrixInverse", "ciModelMatrixInverse",  "ciNormalMatrix"};
    return kNames[u];
}

const GlslProg::UniformInfo* GlslProg::findUniform(std::string_view text) const {
    const Name* n = findName(text);
    // Null when the name is absent or its uniform location is negative; readInterface stores only
    // locations of 0 or more.
    return n && n->uniform.location >= 0 ? &n->uniform : nullptr;
}

GLint GlslProg::getAttribLocation(std::string_view name) const {
    auto it = mAttribs.find(name);
    return it == mAttribs.end() ? -1 : it->second.first;
}

GLenum GlslProg::getAttribType(std::string_view name) const {
    auto it = mAttribs.find(name);
    return it == mAttribs.end() ? 0 : it->second.second;
}

// One flag per name serves both unknown-name and type-mismatch warnings, so each name warns at
// most once per program. A name not yet in the table is added.
bool GlslProg::firstWarning(std::string_view text) const {
    Name& n = name(text);
    if (n.warned)
        return false;
    n.warned = true;
    return true;
}

void GlslProg::warn(const std::string& text) const {
    KIT_LOG_W(text << (mLabel.empty() ? "" : " in program " + mLabel));
}

// The first pending name puts the program on the shared pending list; later names only join the
// program's own list.
void GlslProg::noteUnknown(std::string_view name) const {
    if (!firstWarning(name))
        return;
    if (mUnreportedUnknown.empty())
        withUnreportedNames().push_back(this);
    mUnreportedUnknown.emplace_back(name);
}

// Joins the pending names as "a", "b" and clears them. With `said`, a label and name list already
// logged in this flush are skipped, so several programs with the same label missing the same names
// produce one line.
void GlslProg::logUnknownNames(std::set<std::string>* said) const {
    std::string names;
    for (const std::string& name : mUnreportedUnknown)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    mUnreportedUnknown.clear();
    if (said && !said->insert(mLabel + "\n" + names).second)
        return;
    warn("Unknown uniform: " + names);
}

// Logs each pending program's unknown names, one line per distinct label and name list, and
// empties the pending list.
void GlslProg::reportUnknownUniforms() {
    auto& pending = withUnreportedNames();
    std::set<std::string> said;
    for (const GlslProg* prog : pending)
        prog->logUnknownNames(&said);
    pending.clear();
}

template <typename T, typename Setter>
void GlslProg::setUniform(std::string_view name, GLenum type, const T& value, Setter setter) const {
    const UniformInfo* info = findUniform(name);
    if (!info) {
        noteUnknown(name);
        return;
    }
    // An int also fits a bool or any sampler uniform, so uniform("uTex0", 0) on a sampler2D
    // passes; a float given for an int uniform is refused, with one warning per name.
    const bool matches =
        info->type == type || (type == GL_INT && (info->type == GL_BOOL || isSamplerType(info->type)));
    if (!matches) {
        if (firstWarning(name))
            warn("Uniform type mismatch for \"" + std::string(name) + "\": declared " + typeName(info->type) +
                 ", given " + typeName(type));
        return;
    }
    if (mSetsDirectly) {
        setter(mHandle, info->location, value);
        return;
    }
    // Without direct setting, the program is bound only when it is not already current, and the
    // earlier program is put back after the write.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    if (GLuint(previous) != mHandle)
        glUseProgram(mHandle);
    setter(0, info->location, value);
    if (GLuint(previous) != mHandle)
        glUseProgram(GLuint(previous));
}

// Each setter writes to program `p` directly, or with p = 0 to the bound program.
void GlslProg::uniform(std::string_view name, int value) const {
    setUniform(name, GL_INT, value,
               [](GLuint p, GLint l, int v) { p ? glProgramUniform1i(p, l, v) : glUniform1i(l, v); });
}
void GlslProg::uniform(std::string_view name, float value) const {
    setUniform(name, GL_FLOAT, value,
               [](GLuint p, GLint l, float v) { p ? glProgramUniform1f(p, l, v) : glUniform1f(l, v); });
}
void GlslProg::uniform(std::string_view name, const glm::vec2& value) const {
    setUniform(name, GL_FLOAT_VEC2, value, [](GLuint p, GLint l, const glm::vec2& v) {
        p ? glProgramUniform2fv(p, l, 1, &v[0]) : glUniform2fv(l, 1, &v[0]);
    });
}
void GlslProg::uniform(std::string_view name, const glm::vec3& value) const {
    setUniform(name, GL_FLOAT_VEC3, value, [](GLuint p, GLint l, const glm::vec3& v) {
        p ? glProgramUniform3fv(p, l, 1, &v[0]) : glUniform3fv(l, 1, &v[0]);
    });
}
void GlslProg::uniform(std::string_view name, const glm::vec4& value) const {
    setUniform(name, GL_FLOAT_VEC4, value, [](GLuint p, GLint l, const glm::vec4& v) {
        p ? glProgramUniform4fv(p, l, 1, &v[0]) : glUniform4fv(l, 1, &v[0]);
    });
}
void GlslProg::uniform(std::string_view name, const glm::ivec2& value) const {
    setUniform(name, GL_INT_VEC2, value, [](GLuint p, GLint l, const glm::ivec2& v) {
        p ? glProgramUniform2iv(p, l, 1, &v[0]) : glUniform2iv(l, 1, &v[0]);
    });
}
void GlslProg::uniform(std::string_view name, const glm::mat3& value, bool transpose) const {
    setUniform(name, GL_FLOAT_MAT3, value, [transpose](GLuint p, GLint l, const glm::mat3& v) {
        const GLboolean t = transpose ? GL_TRUE : GL_FALSE;
        p ? glProgramUniformMatrix3fv(p, l, 1, t, glm::value_ptr(v))
          : glUniformMatrix3fv(l, 1, t, glm::value_ptr(v));
    });
}
void GlslProg::uniform(std::string_view name, const glm::mat4& value, bool transpose) const {
    setUniform(name, GL_FLOAT_MAT4, value, [transpose](GLuint p, GLint l, const glm::mat4& v) {
        const GLboolean t = transpose ? GL_TRUE : GL_FALSE;
        p ? glProgramUniformMatrix4fv(p, l, 1, t, glm::value_ptr(v))
          : glUniformMatrix4fv(l, 1, t, glm::value_ptr(v));
    });
}

// Sets the binding by program handle, so the program need not be bound; a name with no block index
// counts as unknown.
void GlslProg::uniformBlock(std::string_view text, GLuint binding) const {
    const Name* n = findName(text);
    if (!n || n->block == GL_INVALID_INDEX) {
        noteUnknown(text);
        return;
    }
    glUniformBlockBinding(mHandle, n->block, binding);
}

} // namespace kit::gl
