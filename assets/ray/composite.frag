// Light-shaft composite: the scattered light (a 2 x 2 box at half-pixel offsets) added to the image.

uniform vec2 uPixel;
uniform sampler2D uSamplerRay;
uniform sampler2D uSamplerColor;
uniform vec3 iResolution;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

void main() {
    vec2 uv = vertex.uv;
    vec2 o = uPixel * 0.5;
    vec3 s = texture(uSamplerRay, uv + vec2(-o.x, o.y)).rgb + texture(uSamplerRay, uv + vec2(-o.x, -o.y)).rgb +
             texture(uSamplerRay, uv + vec2(o.x, o.y)).rgb + texture(uSamplerRay, uv + vec2(o.x, -o.y)).rgb;
    oColor = texture(uSamplerColor, uv);
    oColor.rgb += s * 0.25;
}
