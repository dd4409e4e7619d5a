#version 330

// A sphere whose surface is displaced by a scrolling texture, coloured by looking up a second
// texture with the surface slope.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel1; // displacement
uniform sampler2D iChannel2;
uniform sampler2D iChannel3; // colour by slope
uniform vec2 uProjectionParams;
uniform vec3 posCamera;
uniform vec3 targetCamera;
uniform vec3 posLight;
uniform float BOX_SIZE;
uniform vec3 iCubePos;
uniform vec3 scale;
uniform vec3 offset;

float field(vec3 p) { return length(p) - 2.0 + 0.1 * texture(iChannel1, p.xy / 5.0 + (iGlobalTime - 2.5)).r; }

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 rd = normalize(vec3(2.0 * gl_FragCoord.xy - iResolution.xy, iResolution.y));
    vec3 p = vec3(0.0, 0.0, -3.0);
    for (int i = 0; i < 99; i++) p += rd * field(p);
    const vec2 e = vec2(0.01, 0.0);
    vec2 slope = vec2(field(p + e.xyy) - field(p - e.xyy), field(p + e.yxy) - field(p - e.yxy));
    oColor = texture(iChannel3, slope);
}
