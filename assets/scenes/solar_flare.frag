#version 330

// A flaming corona around the centre of the screen: a bright disc whose rim throws flares,
// both driven by angular noise.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0;
uniform float iCloudParam; // lattice step of the noise
uniform float iAmp;
uniform float iAmp2;
uniform float iCubeRot;
uniform float iTree;
uniform vec3 iCubePos;
uniform vec3 scale;
uniform vec3 offset;

float light(vec2 pos, float size, float radius, float inner, float outer) {
    float l = clamp(length(pos / size) - radius, 0.0, 1.0);
    return pow(clamp(1.0 - pow(l, 1.0 / inner), 0.0, 1.0), 1.0 / outer);
}

float rnd(vec2 x) { return fract(sin(dot(x, vec2(2.9898, 78.233))) * 43758.54531237); }

float noise(vec2 x) {
    float s = iCloudParam;
    vec2 i = floor(x), f = fract(x);
    float a = rnd(i), b = rnd(i + vec2(s, 0.0)), c = rnd(i + vec2(0.0, s)), d = rnd(i + vec2(s, s));
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(a, b, u.x) + (c - a) * u.y * (1.0 - u.x) + (d - b) * u.x * u.y;
}

float flare(float angle, float a, float t) {
    float n = noise(6.0 * vec2(t + 0.5 + abs(angle) + pow(a, 0.6), t - abs(angle) + pow(a + 0.1, 0.6)));
    float split = 15.0 + sin(3.0 * n + 25.0 * angle + 7.0 * a * n) * (1.0 + 0.5 * a * n);
    float rotate = sin(20.0 * angle + sin(15.0 * angle + 8.0 * a + 30.0 * t + 3.0 * n)) * (0.5 + 1.5 * a);
    float g = pow((2.0 + 1.4 * sin(split + 1.5 * n * a + rotate)) * (1.0 + 3.5 * n), n * (1.1 - 0.2 * a));
    g = 0.45 * a * a * a * g;
    return 0.7 * a + g + g * g * g;
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution.xy) / iResolution.y;
    float t = 0.075 * iGlobalTime;
    float angle = atan(uv.x, uv.y);
    float l = length(uv);
    float alpha = light(uv, 2.3, 0.199, 1.23, 0.36);
    float f, f2;
    if (l < 0.421999) {
        t *= 0.8;
        alpha = clamp(1.0 - 0.7 * pow((0.421999 - l) / 0.421999, 0.22) - 0.55 * light(uv, 0.2, 0.0, 1.3, 0.7), 0.0, 1.0);
        f = flare(angle, alpha, t + 0.876 * alpha);
        f2 = flare(angle, alpha, t + 0.876 * alpha + 0.38134);
    } else {
        f = alpha < 0.001 ? alpha : 1.3 * flare(angle, alpha, t);
        f2 = 0.0;
    }
    vec3 col = vec3(f * (1.0 + 0.3 * sin(angle - 4.0 * t)) + f2 * f2 * f2, f * alpha + 2.0 * f2 * f2,
                    0.5 * f * alpha + f2 * (1.0 + 0.3 * sin(angle + 4.0 * t)));
    oColor = vec4(col, 1.0);
}
