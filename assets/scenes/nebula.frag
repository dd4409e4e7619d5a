#version 330

// A volumetric nebula: a cloud shaped by three sphere inversions of a texture-noise fBm,
// marched front to back from a camera orbiting it.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel1; // noise texture
uniform sampler2D iChannel6; // overlay picture
uniform vec3 iCubePos;       // orbit angle, noise frequency, time offset
uniform vec3 colora;
uniform vec3 offset;

float tau;
vec2 m;

float noise(vec3 x) {
    vec3 p = floor(x), f = fract(x);
    f = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    vec2 uv = (p.xy + vec2(37.0, 17.0) * p.z) + f.xy;
    vec2 rg = textureLod(iChannel1, (uv + 0.5) / 256.0, 0.0).yx;
    return mix(rg.x, rg.y, f.z);
}

float fbm(vec3 p) {
    p *= 2.5 + 2.0 * m.y;
    float sum = 0.0, z = 1.0;
    for (int i = 0; i < 4; i++) {
        float v = noise(p + 0.5 * tau);
        sum += (sin(4.3 * v) - 0.45) * z;
        z *= 0.47;
        p *= 3.0;
    }
    return sum;
}

mat2 rot(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

vec4 density(vec3 p) {
    float r = dot(p, p);
    float s = r + 0.8 * sin(2.0 * atan(p.x, p.z) + 5.0 * sin(2.0 * acos(clamp(p.y / r, -1.0, 1.0))));
    p = 0.7 * p / (s + 0.1);
    p.xz *= rot(2.0 * p.y);
    p = 6.0 * p / (s - 5.4);
    p = 7.0 * p / (s + 6.0);
    float v = clamp(1.5 * fbm(p) - exp2(0.7 * s - 2.75), 0.0, 1.0);
    vec3 col = v * clamp(4.5 * (v - fbm(p + 0.045 * mix(p, vec3(0.25), 1.25))), 0.01, 2.0) * vec3(0.9, 1.0, 0.43) +
               v * vec3(0.05, 0.1, 0.0);
    return vec4(col, v * (0.7 * clamp(0.5 * s - 0.14, 0.0, 1.0) + 0.3));
}

float hash(vec2 x) { return fract(sin(dot(x, vec2(12.9898, 4.1414))) * 43758.5453); }

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    tau = iGlobalTime - iCubePos.z;
    m = vec2(iCubePos.x + 0.01 * tau, iCubePos.y);

    vec2 p = 2.0 * q - 1.0;
    p.x *= 0.95 * iResolution.x / iResolution.y;
    vec3 eye = 4.0 * normalize(vec3(cos(2.75 - 3.0 * m.x), 0.2 * sin(0.22 * tau), sin(2.75 - 3.0 * m.x)));
    vec3 view = normalize(-eye);
    vec3 right = normalize(cross(vec3(0.0, 1.0, 0.0), view));
    vec3 up = cross(view, right);
    vec3 rd = normalize(p.x * right + p.y * up + 2.3 * view);

    vec4 sum = vec4(0.0);
    float t = 2.4 + 0.03 * hash(gl_FragCoord.xy);
    for (int i = 0; i < 90; i++) {
        if (sum.a > 0.99 || t > 6.0) break;
        vec4 d = density(eye + t * rd);
        float a = d.a * 0.022;
        sum += vec4(d.rgb * 1.4 * a, a) * (1.0 - sum.a);
        t += 0.055 * (1.0 - d.a);
    }
    sum.rgb += 2.0 * colora * sum.a;
    oColor = vec4(sum.rgb, 1.0) + texture(iChannel6, offset.xy + 2.0 * vertex.uv);
}
