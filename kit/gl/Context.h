#pragma once
// The kit's per-context state: the model, view and projection matrix stacks, the current draw
// colour and the cache of stock shaders. One Context exists per GL context (found by the current
// SDL GL context and window), made on first use.
//
// The kit caches no GL binding or capability: scoped guards query the real GL state when they
// begin and put it back when they end, and draws restore the program and vertex array they found.
// Code that calls GL directly between kit calls therefore needs no invalidation step.
#include <map>
#include <memory>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kit/geom/Camera.h"
#include "kit/gl/GlslProg.h"

namespace kit::gl {

class Batch;

// A description of a stock shader: plain colour (the current draw colour, or the mesh's colours),
// a 2D texture ("uTex0", unit 0, at ciTexCoord0), or both multiplied.
class ShaderDef {
  public:
    ShaderDef& color() {
        mColor = true;
        return *this;
    }
    ShaderDef& texture(GLenum target = GL_TEXTURE_2D) {
        mTextureTarget = target;
        return *this;
    }
    bool hasColor() const { return mColor; }
    bool hasTexture() const { return mTextureTarget != 0; }
    GLenum getTextureTarget() const { return mTextureTarget; }
    bool operator<(const ShaderDef& o) const {
        return mColor != o.mColor ? mColor < o.mColor : mTextureTarget < o.mTextureTarget;
    }

  private:
    bool mColor = false;
    GLenum mTextureTarget = 0;
};

class Context {
  public:
    // One program object per description, made on first request; GLSL "#version 150".
    GlslProgRef getStockShader(const ShaderDef& def);

    std::vector<glm::mat4> modelStack{glm::mat4(1.0f)};
    std::vector<glm::mat4> viewStack{glm::mat4(1.0f)};
    std::vector<glm::mat4> projectionStack{glm::mat4(1.0f)};
    glm::vec4 currentColor{1.0f};

    // Immediate-mode helpers' GL objects (owned by this context).
    GLuint immVao = 0;
    GLuint immVbo = 0;
    std::shared_ptr<Batch> immCube;

  private:
    std::map<ShaderDef, GlslProgRef> mStockShaders;
};

// The Context of the current GL context.
Context* context();

GlslProgRef getStockShader(const ShaderDef& def);

// Matrix stacks.
void pushMatrices(); // model, view and projection
void popMatrices();
void pushModelMatrix();
void popModelMatrix();
// View and projection from the camera; model matrix identity.
void setMatrices(const Camera& camera);
// Orthographic pixels: (0, 0) at the top left when originUpperLeft, else at the bottom left;
// view and model identity.
void setMatricesWindow(int width, int height, bool originUpperLeft = true);
void setMatricesWindow(const glm::ivec2& size, bool originUpperLeft = true);
void setModelMatrix(const glm::mat4& m);
void setViewMatrix(const glm::mat4& m);
void setProjectionMatrix(const glm::mat4& m);
void multModelMatrix(const glm::mat4& m);
void translate(const glm::vec3& v);
void translate(const glm::vec2& v);
void translate(float x, float y, float z = 0.0f);
void rotate(float angleRadians, const glm::vec3& axis);
void rotate(const glm::quat& q);
void scale(const glm::vec3& v);
void scale(const glm::vec2& v); // z unchanged
void scale(float x, float y, float z = 1.0f);
glm::mat4 getModelMatrix();
glm::mat4 getViewMatrix();
glm::mat4 getProjectionMatrix();
glm::mat4 getModelView();
glm::mat4 getModelViewProjection();
// Inverse transpose of the model-view's upper 3x3.
glm::mat3 calcNormalMatrix();

// The current draw colour (fed to programs that read ciColor from meshes without colours).
void color(float r, float g, float b, float a = 1.0f);
void color(const glm::vec4& c);
void color(const glm::vec3& c);
glm::vec4 getCurrentColor();

// Gives `program` (bound or not) the ci* matrices it declares and, through the constant value of
// its ciColor input, the current colour. Draws do this themselves; callers that draw with raw GL
// under a kit program call it first. The no-argument form serves the program that is current in
// GL when it is a kit program.
void setDefaultShaderVars(const GlslProg& program);
void setDefaultShaderVars();

// Plain state switches (not restored by anything).
void enableDepthRead();
void disableDepthRead();
void enableDepthWrite();
void disableDepthWrite();
void enableWireframe();
void disableWireframe();

// Clears the bound frame buffer's draw buffers to `color`, and depth when asked.
void clear(const glm::vec4& color = glm::vec4(0, 0, 0, 1), bool clearDepthBuffer = true);
// Sets the depth value clears write (clamped by GL to 0..1).
void clearDepth(float value);
// Selects draw buffers of the bound frame buffer.
void drawBuffer(GLenum buffer);
void drawBuffers(GLsizei count, const GLenum* buffers);
void drawBuffers(const std::vector<GLenum>& buffers);

} // namespace kit::gl
