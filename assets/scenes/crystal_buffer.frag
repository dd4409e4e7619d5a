#version 330

// Geometry buffer of a faceted gem: the surface normal, roughened by the bump texture and
// curvature, in rgb and the march distance (scaled by "iAmp2"/10) in alpha. Read back by the
// crystal image program. No letterbox: rows beyond the picture band are written white.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iChannel4; // surface detail
uniform vec3 posCamera;
uniform vec3 targetCamera;
uniform float iAmp2;

// Generalised distance function over the faces of a gem.
float gem(vec3 p) {
    p = abs(p);
    float d = max(0.0, p.z);
    d = max(d, dot(p, vec3(0.577, 0.577, 0.577)));
    d = max(d, dot(p, vec3(-0.577, 0.577, 0.577)));
    d = max(d, dot(p, vec3(0.577, -0.577, 0.577)));
    d = max(d, dot(p, vec3(0.577, 0.577, -0.577)));
    d = max(d, dot(p, vec3(0.0, 0.357, 0.934)));
    d = max(d, dot(p, vec3(0.0, -0.357, 0.934)));
    d = max(d, dot(p, vec3(0.934, 0.0, 0.357)));
    d = max(d, dot(p, vec3(-0.934, 0.0, 0.357)));
    d = max(d, dot(p, vec3(0.357, 0.934, 0.0)));
    d = max(d, dot(p, vec3(-0.357, 0.934, 0.0)));
    d = max(d, dot(p, vec3(0.0, 0.851, 0.526)));
    d = max(d, dot(p, vec3(0.0, -0.851, 0.526)));
    d = max(d, dot(p, vec3(0.526, 0.0, 0.851)));
    d = max(d, dot(p, vec3(-0.526, 0.0, 0.851)));
    d = max(d, dot(p, vec3(0.851, 0.526, 0.0)));
    d = max(d, dot(p, vec3(-0.851, 0.526, 0.0)));
    return (d - 4.0) * 1.25;
}

float curvature(vec3 p, float w) {
    vec2 e = vec2(-1.0, 1.0) * w;
    float t1 = gem(p + e.yxx), t2 = gem(p + e.xxy), t3 = gem(p + e.xyx), t4 = gem(p + e.yyy);
    return 1.25 / w * (t1 + t2 + t3 + t4 - 4.0 * gem(p));
}

vec3 normalAt(vec3 p) {
    const vec2 e = vec2(0.05, 0.0);
    return normalize(vec3(gem(p + e.xyy) - gem(p - e.xyy), gem(p + e.yxy) - gem(p - e.yxy),
                          gem(p + e.yyx) - gem(p - e.yyx)));
}

vec3 triplanar(vec3 p, vec3 n) {
    vec3 w = abs(n);
    w /= (w.x + w.y + w.z);
    return textureLod(iChannel4, p.yz, 3.0).rgb * w.x + textureLod(iChannel4, p.zx, 3.0).rgb * w.y +
           textureLod(iChannel4, p.xy, 3.0).rgb * w.z;
}

void main() {
    vec2 uv = (2.0 * gl_FragCoord.xy - iResolution.xy) / iResolution.y;
    if (abs(uv.y) > 0.75) {
        oColor = vec4(1.0);
        return;
    }
    float T = iGlobalTime;
    const float zoom = 0.5;
    float a = 2.9 + 0.2 * T;
    vec3 eye = posCamera + vec3(0.0, -10.5 + T / 2.0, 0.0) + 4.0 / zoom * vec3(cos(a), 0.0, sin(a));
    vec3 target = targetCamera + vec3(0.0, 1.0, 0.0);
    vec3 forward = normalize(target - eye);
    vec3 left = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = normalize(cross(forward, left));
    vec3 rd = normalize(forward - zoom * uv.x * left - zoom * uv.y * up);

    float dist = 4.0, f = 1.0;
    for (int i = 0; i < 50; i++) {
        f = gem(eye + rd * dist);
        if (f < 0.025 || dist > 50.0) break;
        dist += f;
    }
    vec3 p = eye + rd * dist;
    float c = curvature(p, 0.15);
    float C = curvature(p, 0.45);
    vec3 n = normalAt(p);
    vec3 detail = triplanar(p * 0.75, n) + 0.2 * triplanar(p * 1.5, n);
    vec3 perturb = (detail * 2.0 - 1.0) * (0.025 + 0.075 * C);
    if (f < 0.025) dist -= 1.5 * c;

    // A zero "iAmp2" would divide by zero; it stands for an unbounded scale.
    float scaleDist = iAmp2 / 10.0;
    float stored = scaleDist != 0.0 ? dist / scaleDist : 1e30;
    oColor = vec4(normalize(n + perturb - 0.25 * c), stored);
}
