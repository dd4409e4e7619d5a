// G-buffer fragment stage: albedo, material id, packed view-space normal and texture
// coordinate into the four attachments of the G-buffer.

uniform int uMaterialId;
uniform float texSize;
uniform vec3 color;
uniform sampler2D iChannel0;

in Vertex {
    vec3 color;
    vec3 normal;
    vec2 uv;
} vertex;

layout(location = 0) out vec4 oAlbedo;
layout(location = 1) out ivec4 oMaterial;
layout(location = 2) out vec4 oNormal;
layout(location = 3) out vec2 oTexCoord;

// Lambert azimuthal equal-area encoding of a unit normal into [0, 1]^2. A normal along the view
// axis has no direction in xy; any direction encodes it, so a fixed one stands in for it.
vec2 pack(vec3 v) {
    float lengthSquared = dot(v.xy, v.xy);
    vec2 direction = lengthSquared > 1.0e-20 ? v.xy * inversesqrt(lengthSquared) : vec2(1.0, 0.0);
    return direction * sqrt(0.5 - 0.5 * v.z) * 0.5 + 0.5;
}

void main() {
    oAlbedo = texture(iChannel0, vertex.uv * texSize) * vec4(color, 1.0);
    oMaterial = ivec4(uMaterialId, 0, 0, 255);
    oNormal = vec4(pack(normalize(vertex.normal)), 0.0, 1.0);
    oTexCoord = vertex.uv;
}
