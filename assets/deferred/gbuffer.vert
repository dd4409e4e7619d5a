// G-buffer vertex stage: colour, texture coordinate and normal for the fragment stage.
// INVERT_NORMAL flips the mesh normal (the room is seen from inside); INSTANCED_MODEL places
// each instance with its own model and normal matrices.

uniform mat4 ciModelViewProjection;
#ifndef INSTANCED_MODEL
uniform mat3 ciNormalMatrix;
#endif

in vec4 ciPosition;
in vec3 ciNormal;
in vec2 ciTexCoord0;
in vec4 ciColor;

#ifdef INSTANCED_MODEL
in mat4 vInstanceModelMatrix;
in mat3 vInstanceNormalMatrix;
#endif

out Vertex {
    vec3 color;
    vec3 normal;
    vec2 uv;
} vertex;

void main() {
    vertex.color = ciColor.rgb;
    vertex.uv = ciTexCoord0;

#ifdef INSTANCED_MODEL
    mat3 normalMatrix = vInstanceNormalMatrix;
#else
    mat3 normalMatrix = ciNormalMatrix;
#endif
    vec3 n = ciNormal;
#ifdef INVERT_NORMAL
    n = -n;
#endif
    vertex.normal = normalMatrix * n;

    vec4 p = ciPosition;
#ifdef INSTANCED_MODEL
    p = vInstanceModelMatrix * p;
#endif
    gl_Position = ciModelViewProjection * p;
}
