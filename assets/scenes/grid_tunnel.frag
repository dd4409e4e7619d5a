#version 330

// The average of two pictures: a banded black-and-white tunnel flown through with the show
// time, and a grid of random grey cells that fills row by row, each with a texture overlay.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel1; // overlay texture
uniform float iAmp;
uniform float iAmp2;
uniform vec3 iCubePos;
uniform vec3 scale;

float T;

float tunnelField(vec3 p) {
    p.z += T;
    p.y = ceil(22.0 * p.y) / 22.0;
    vec3 q = cos(0.6 * p + sin(1.8 * p.zxy) + T / 5.0);
    return abs(dot(q, q) - 1.1);
}

float r1(float x) { return fract(10000.0 * sin(x)); }
float r2(vec2 x) { return fract(sin(dot(x, vec2(12.9898, 78.233))) * 43758.5453123); }

float cellBit(vec2 x) {
    float v = r2(x);
    return smoothstep(0.0, 0.5, v * v) >= 0.5 ? 1.0 : 0.0;
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    T = iGlobalTime;

    vec3 d = vec3(gl_FragCoord.xy / iResolution.y - 0.6, 1.0);
    vec3 o = vec3(0.0);
    float c = 0.0;
    for (int i = 0; i < 100; i++) {
        float j = tunnelField(o) / 3.0;
        if (j < 0.01) c += (0.01 - j) * tunnelField(o + 0.1) / (0.02 + o.z / 200.0);
        o += max(0.01, j) * d;
    }
    vec4 tex1 = texture(iChannel1, vec2(scale.x, scale.y) + vertex.uv * scale.z);
    vec4 tunnel = vec4(vec3(c), 1.0 - iAmp2) + vec4(tex1.rgb, iAmp2);

    vec2 s = q;
    s.x *= iResolution.x / iResolution.y;
    s *= vec2(50.0, 30.0);
    vec2 cell = floor(s);
    float rowSign = mod(cell.y, 2.0) >= 1.0 ? 1.0 : -1.0;
    vec2 v = floor(10.0 * T) * vec2(-1.0, 0.0) * rowSign * r1(cell.y);
    float k = mod(50.0 * T + floor(1.0 + T), 1500.0);
    vec2 head = vec2(mod(k, 50.0), floor(k / 50.0));
    bool on = cell.y >= 30.0 - head.y || (cell.y + 1.0 >= 30.0 - head.y && cell.x < head.x);
    float grey = 0.0;
    if (on) {
        grey = (cellBit(floor(s + v)) + cellBit(floor(s + v + iCubePos.xy)) + cellBit(floor(s + v - iCubePos.xy))) / 3.0;
        grey *= step(0.1, fract(s.x + v.x)) * step(0.1, fract(s.y + v.y));
    }
    vec4 tex2 = texture(iChannel1, vec2(scale.x, scale.y) + vertex.uv * scale.y);
    vec4 grid = vec4(vec3(grey), 1.0 - iAmp) + vec4(tex2.rgb, iAmp);

    oColor = (tunnel + grid) / 2.0;
}
