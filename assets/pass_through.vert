// Full-screen vertex stage: the rectangle (or, with INSTANCED_MODEL, each instance) through the
// kit's matrices; with TEX_COORD the texture coordinate travels on to the fragment stage.

uniform mat4 ciModelViewProjection;

in vec4 ciPosition;

#ifdef TEX_COORD
in vec2 ciTexCoord0;

out Vertex {
    vec2 uv;
} vertex;
#endif

#ifdef INSTANCED_MODEL
in mat4 vInstanceModelMatrix;
#endif

void main() {
#ifdef TEX_COORD
    vertex.uv = ciTexCoord0;
#endif
#ifdef INSTANCED_MODEL
    gl_Position = ciModelViewProjection * vInstanceModelMatrix * ciPosition;
#else
    gl_Position = ciModelViewProjection * ciPosition;
#endif
}
