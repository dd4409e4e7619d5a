// Camera-space depth for scalable ambient obscurance: a positive distance that grows with the
// window depth, one float per G-buffer pixel (mip levels are rebuilt from it).

uniform float uNear;
uniform sampler2D uSamplerDepth;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

void main() {
    float z = uNear / (1.0 - texture(uSamplerDepth, vertex.uv).r);
    oColor = vec4(z, z, z, 1.0);
}
