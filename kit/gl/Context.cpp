/*
 * Keeps one Context per GL context and window, holding the model, view and projection stacks, the
 * current colour and a cache of stock shaders. context() finds the current one, and the free
 * functions edit or read the top entry of its stacks. setDefaultShaderVars turns that state into
 * the standard ci* uniforms, and the colour attribute, of a program. Stock programs are compiled
 * the first time a ShaderDef is asked for and then reused in that context.
 */
#include "kit/gl/Context.h"

#include <utility>

#include <SDL.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace kit::gl {

namespace {

// ciPosition is a vec4, so a 2- or 3-float position array has its missing components filled with
// GL's defaults, giving w = 1.
const char* const kStockVertex = R"(#version 150
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
in vec4 ciColor;
in vec2 ciTexCoord0;
out vec4 vColor;
out vec2 vTexCoord0;
void main() {
    vColor = ciColor;
    vTexCoord0 = ciTexCoord0;
    gl_Position = ciModelViewProjection * ciPosition;
}
)";

// The colour starts as opaque white, and each define multiplies in one source. A definition with
// neither define draws plain white.
const char* const kStockFragment = R"(#version 150
#ifdef STOCK_TEXTURE
uniform sampler2D uTex0;
#endif
in vec4 vColor;
in vec2 vTexCoord0;
out vec4 oColor;
void main() {
    vec4 c = vec4(1.0);
#ifdef STOCK_TEXTURE
    c *= texture(uTex0, vTexCoord0);
#endif
#ifdef STOCK_COLOR
    c *= vColor;
#endif
    oColor = c;
}
)";

void pop(std::vector<glm::mat4>& stack) {
    if (stack.size() > 1) // never leave a stack without its base entry
        stack.pop_back();
}

} // namespace

GlslProgRef Context::getStockShader(const ShaderDef& def) {
    // The cache lives in the Context because a GL program belongs to the GL context it was made
    // in.
    auto it = mStockShaders.find(def);
    if (it != mStockShaders.end())
        return it->second;
    GlslProg::Format format;
    format.version(150).vertex(kStockVertex).fragment(kStockFragment).label("stock shader");
    if (def.hasColor())
        format.define("STOCK_COLOR");
    if (def.hasTexture())
        format.define("STOCK_TEXTURE");
    GlslProgRef prog = GlslProg::create(format);
    if (def.hasTexture())
        prog->uniform("uTex0", 0);
    mStockShaders[def] = prog;
    return prog;
}

Context* context() {
    // Contexts are never destroyed: their GL objects died with their GL context, and deleting
    // them later would hit whatever context is current then. SDL window ids are never reused,
    // so a new window with a recycled context address still gets a fresh Context.
    static auto* contexts = new std::map<std::pair<void*, Uint32>, Context*>();
    // The last key and Context act as a one-entry cache, so the map is searched only when the
    // current context or window changes.
    static std::pair<void*, Uint32> lastKey{nullptr, 0};
    static Context* last = nullptr;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // When no window is current the window id is 0, so a context alone still gets a key of its
    // own.
    const std::pair<void*, Uint32> key{SDL_GL_GetCurrentContext(), window ? SDL_GetWindowID(window) : 0};
    if (last && key == lastKey)
        return last;
    // operator[] inserts a null entry for a new key, which is filled in just below.
    Context*& entry = (*contexts)[key];
    if (!entry)
        entry = new Context();
    lastKey = key;
    last = entry;
    return entry;
}

GlslProgRef getStockShader(const ShaderDef& def) {
    return context()->getStockShader(def);
}

void pushMatrices() {
    Context* c = context();
    // The new top starts as a copy of the old one, so edits after a push change only the copy and
    // a pop brings back the earlier matrix.
    c->modelStack.push_back(c->modelStack.back());
    c->viewStack.push_back(c->viewStack.back());
    c->projectionStack.push_back(c->projectionStack.back());
}
void popMatrices() {
    Context* c = context();
    pop(c->modelStack);
    pop(c->viewStack);
    pop(c->projectionStack);
}
void pushModelMatrix() {
    Context* c = context();
    c->modelStack.push_back(c->modelStack.back());
}
void popModelMatrix() {
    pop(context()->modelStack);
}

void setMatrices(const Camera& camera) {
    Context* c = context();
    // The model matrix becomes identity, so any earlier translate or rotate is dropped at this
    // stack level.
    c->modelStack.back() = glm::mat4(1.0f);
    c->viewStack.back() = camera.getViewMatrix();
    c->projectionStack.back() = camera.getProjectionMatrix();
}

void setMatricesWindow(int width, int height, bool originUpperLeft) {
    Context* c = context();
    c->modelStack.back() = glm::mat4(1.0f);
    c->viewStack.back() = glm::mat4(1.0f);
    // For example, with an 800 by 600 window and the origin at the upper left, y = 0 maps to the
    // top edge and y = 600 to the bottom. Only z between -1 and 1 survives clipping.
    c->projectionStack.back() = originUpperLeft
                                    ? glm::ortho(0.0f, float(width), float(height), 0.0f, -1.0f, 1.0f)
                                    : glm::ortho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f);
}
void setMatricesWindow(const glm::ivec2& size, bool originUpperLeft) {
    setMatricesWindow(size.x, size.y, originUpperLeft);
}

void setModelMatrix(const glm::mat4& m) {
    context()->modelStack.back() = m;
}
void setViewMatrix(const glm::mat4& m) {
    context()->viewStack.back() = m;
}
void setProjectionMatrix(const glm::mat4& m) {
    context()->projectionStack.back() = m;
}
void multModelMatrix(const glm::mat4& m) {
    // The new matrix is multiplied on the right, so it acts on vertices before the existing
    // transforms. After translate then rotate, for instance, the rotation happens about the
    // translated origin.
    context()->modelStack.back() *= m;
}
void translate(const glm::vec3& v) {
    multModelMatrix(glm::translate(glm::mat4(1.0f), v));
}
void translate(const glm::vec2& v) {
    translate(glm::vec3(v, 0.0f));
}
void translate(float x, float y, float z) {
    translate(glm::vec3(x, y, z));
}
void rotate(float angleRadians, const glm::vec3& axis) {
    multModelMatrix(glm::rotate(glm::mat4(1.0f), angleRadians, axis));
}
void rotate(const glm::quat& q) {
    multModelMatrix(glm::mat4_cast(q));
}
void scale(const glm::vec3& v) {
    multModelMatrix(glm::scale(glm::mat4(1.0f), v));
}
void scale(const glm::vec2& v) {
    scale(glm::vec3(v, 1.0f));
}
void scale(float x, float y, float z) {
    scale(glm::vec3(x, y, z));
}

glm::mat4 getModelMatrix() {
    return context()->modelStack.back();
}
glm::mat4 getViewMatrix() {
    return context()->viewStack.back();
}
glm::mat4 getProjectionMatrix() {
    return context()->projectionStack.back();
}
glm::mat4 getModelView() {
    Context* c = context();
    return c->viewStack.back() * c->modelStack.back();
}
glm::mat4 getModelViewProjection() {
    Context* c = context();
    // Vertices meet the model matrix first, then the view, then the projection.
    return c->projectionStack.back() * c->viewStack.back() * c->modelStack.back();
}
glm::mat3 calcNormalMatrix() {
    // The inverse transpose of the upper 3x3 keeps normals perpendicular to surfaces under
    // non-uniform scale. The normals still need normalising after they are transformed.
    return glm::inverseTranspose(glm::mat3(getModelView()));
}

void color(float r, float g, float b, float a) {
    context()->currentColor = {r, g, b, a};
}
void color(const glm::vec4& c) {
    context()->currentColor = c;
}
void color(const glm::vec3& c) {
    context()->currentColor = glm::vec4(c, 1.0f);
}
glm::vec4 getCurrentColor() {
    return context()->currentColor;
}

namespace {

// Sets the ci* values `program` declares; `program` must be current.
void applyDefaultVars(const GlslProg& program) {
    Context* c = context();
    const glm::mat4& model = c->modelStack.back();
    const glm::mat4& view = c->viewStack.back();
    const glm::mat4& proj = c->projectionStack.back();
    // compute runs only when the program declares that uniform, so inverses and products are
    // skipped for programs that do not use them.
    auto mat4 = [&](GlslProg::StandardUniform which, auto compute) {
        if (const GlslProg::UniformInfo* u = program.standardUniform(which)) {
            const glm::mat4 m = compute();
            glUniformMatrix4fv(u->location, 1, GL_FALSE, glm::value_ptr(m));
        }
    };
    mat4(GlslProg::kModelMatrix, [&] { return model; });
    mat4(GlslProg::kViewMatrix, [&] { return view; });
    mat4(GlslProg::kProjectionMatrix, [&] { return proj; });
    mat4(GlslProg::kModelView, [&] { return view * model; });
    mat4(GlslProg::kModelViewProjection, [&] { return proj * view * model; });
    mat4(GlslProg::kViewProjection, [&] { return proj * view; });
    mat4(GlslProg::kViewMatrixInverse, [&] { return glm::inverse(view); });
    mat4(GlslProg::kModelMatrixInverse, [&] { return glm::inverse(model); });
    if (const GlslProg::UniformInfo* u = program.standardUniform(GlslProg::kNormalMatrix)) {
        // The normal matrix comes from view * model, the same as calcNormalMatrix.
        const glm::mat3 n = glm::inverseTranspose(glm::mat3(view * model));
        glUniformMatrix3fv(u->location, 1, GL_FALSE, glm::value_ptr(n));
    }
    // Without a colour array the input reads this constant.
    const GLint colorLocation = program.colorAttribLocation();
    // A location below 0 means the program has no colour input, so no constant is set.
    if (colorLocation >= 0)
        glVertexAttrib4fv(GLuint(colorLocation), glm::value_ptr(c->currentColor));
}

} // namespace

// glUniform calls act on the current program, so the program is switched in only if needed and the
// previous one is restored afterwards.
void setDefaultShaderVars(const GlslProg& program) {
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    if (GLuint(previous) != program.getHandle())
        glUseProgram(program.getHandle());
    applyDefaultVars(program);
    if (GLuint(previous) != program.getHandle())
        glUseProgram(GLuint(previous));
}

void setDefaultShaderVars() {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // This overload reaches only programs that findByHandle can resolve from the current handle.
    // For any other current program, or none, it changes nothing.
    if (const GlslProg* program = GlslProg::findByHandle(GLuint(current)))
        applyDefaultVars(*program);
}

void enableDepthRead() {
    glEnable(GL_DEPTH_TEST);
}
void disableDepthRead() {
    glDisable(GL_DEPTH_TEST);
}
void enableDepthWrite() {
    glDepthMask(GL_TRUE);
}
void disableDepthWrite() {
    glDepthMask(GL_FALSE);
}
void enableWireframe() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
void disableWireframe() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void clear(const glm::vec4& color, bool clearDepthBuffer) {
    glClearColor(color.r, color.g, color.b, color.a);
    if (!clearDepthBuffer) {
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // A depth clear must happen even while depth writes are switched off.
    GLboolean mask = GL_TRUE;
    // The current depth write mask is saved here and restored after the clear, so the caller's
    // setting survives.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(mask);
}

void clearDepth(float value) {
    // This only sets the value later depth clears write; it does not clear anything itself.
    glClearDepth(value);
}

void drawBuffer(GLenum buffer) {
    glDrawBuffer(buffer);
}
void drawBuffers(GLsizei count, const GLenum* buffers) {
    glDrawBuffers(count, buffers);
}
void drawBuffers(const std::vector<GLenum>& buffers) {
    // The vector's size is passed as the count, so an empty vector makes a call with a count of 0.
    glDrawBuffers(GLsizei(buffers.size()), buffers.data());
}

} // namespace kit::gl
