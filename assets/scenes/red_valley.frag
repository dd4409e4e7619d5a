#version 330

// Eroded red terrain under a cloud slab, flown over with the show time, with wipe-in pictures.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0; // deferred scene colour
uniform sampler2D iChannel1; // wipe picture 1
uniform sampler2D iChannel3; // wipe picture 2
uniform vec3 posCamera;      // offsets of the flight
uniform vec3 targetCamera;
uniform vec3 offset;         // x: time offset of the flight, y: wipe time

const mat2 m2 = mat2(0.8, 0.8, -0.6, 0.8);
const mat3 m3 = mat3(0.0, 0.8, 0.6, -0.8, 0.36, -0.48, -0.6, -0.48, 0.64);
const mat2 kOctave = mat2(1.8, 0.6, -0.6, 0.8);
const vec3 sunDir = vec3(0.624695, 0.468521, -0.624695);

mat2 m2i;
mat3 m3i;
float T;

float hash1(vec2 p) {
    p = 50.0 * fract(p * 0.3183099);
    return fract(p.x * p.y * (p.x + p.y));
}
float hash1(float n) { return fract(n * 17.0 * fract(n * 0.3183099)); }
vec2 hash2(vec2 p) {
    const vec2 k = vec2(0.3183099, 0.3678794);
    p = p * k + k.yx;
    return fract(16.0 * k * fract(p.x * p.y * (p.x + p.y)));
}

// Value noise in -1..1 with its gradient.
vec3 noised(vec2 x) {
    vec2 p = floor(x), w = fract(x);
    vec2 u = w * w * w * (w * (w * 6.0 - 15.0) + 10.0);
    vec2 du = 30.0 * w * w * (w * (w - 2.0) + 1.0);
    float a = hash1(p), b = hash1(p + vec2(1, 0)), c = hash1(p + vec2(0, 1)), d = hash1(p + vec2(1, 1));
    float k1 = b - a, k2 = c - a, k4 = a - b - c + d;
    return vec3(-1.0 + 2.0 * (a + k1 * u.x + k2 * u.y + k4 * u.x * u.y), 2.0 * du * vec2(k1 + k4 * u.y, k2 + k4 * u.x));
}
float noise(vec2 x) { return noised(x).x; }

vec4 noised(vec3 x) {
    vec3 p = floor(x), w = fract(x);
    vec3 u = w * w * w * (w * (w * 6.0 - 15.0) + 10.0);
    vec3 du = 30.0 * w * w * (w * (w - 2.0) + 1.0);
    float n = p.x + 317.0 * p.y + 157.0 * p.z;
    float a = hash1(n), b = hash1(n + 1.0), c = hash1(n + 317.0), d = hash1(n + 318.0);
    float e = hash1(n + 157.0), f = hash1(n + 158.0), g = hash1(n + 474.0), h = hash1(n + 475.0);
    float k1 = b - a, k2 = c - a, k3 = e - a, k4 = a - b - c + d, k5 = a - c - e + g, k6 = a - b - e + f,
          k7 = -a + b + c - d + e - f - g + h;
    return vec4(-1.0 + 2.0 * (a + k1 * u.x + k2 * u.y + k3 * u.z + k4 * u.x * u.y + k5 * u.y * u.z +
                              k6 * u.z * u.x + k7 * u.x * u.y * u.z),
                2.0 * du * vec3(k1 + k4 * u.y + k6 * u.z + k7 * u.y * u.z, k2 + k5 * u.z + k4 * u.x + k7 * u.z * u.x,
                                k3 + k6 * u.x + k5 * u.y + k7 * u.x * u.y));
}
float noise(vec3 x) { return noised(x).x; }

float fbm_9(vec2 x) {
    float a = 0.0, b = 0.5;
    for (int i = 0; i < 9; i++) {
        a += b * noise(x);
        b *= 0.55;
        x = 1.9 * m2 * x;
    }
    return a;
}
vec3 fbmd_9(vec2 x) {
    float a = 0.0, b = 0.5;
    vec2 d = vec2(0.0);
    mat2 m = mat2(1.0);
    for (int i = 0; i < 9; i++) {
        vec3 n = noised(x);
        a += b * n.x;
        d += b * m * n.yz;
        b *= 0.55;
        x = 1.9 * m2 * x;
        m = 1.9 * m2i * m;
    }
    return vec3(a, d);
}
float fbm_4(vec3 x) {
    float a = 0.0, b = 0.5;
    for (int i = 0; i < 4; i++) {
        a += b * noise(x);
        b *= 0.5;
        x = 2.02 * m3 * x;
    }
    return a;
}
vec4 fbmd_8(vec3 x) {
    float a = 0.0, b = 0.5;
    vec3 d = vec3(0.0);
    mat3 m = mat3(1.0);
    for (int i = 0; i < 7; i++) {
        vec4 n = noised(x);
        a += b * n.x;
        d += b * m * n.yzw;
        b *= 0.5;
        x = 1.92 * m3 * x;
        m = 1.92 * m3i * m;
    }
    return vec4(a, d);
}

vec2 smoothstepd(float a, float b, float x) {
    if (x < a) return vec2(0.0);
    if (x > b) return vec2(1.0, 0.0);
    float ir = 1.0 / (b - a);
    x = (x - a) * ir;
    return vec2(x * x * (3.0 - 2.0 * x), 6.0 * x * (1.0 - x) * ir);
}

mat3 setCamera(vec3 ro, vec3 ta, float roll) {
    vec3 cw = normalize(ta - ro);
    vec3 cp = vec3(sin(roll), cos(roll), 0.0);
    vec3 cu = normalize(cross(cw, cp));
    vec3 cv = normalize(cross(cu, cw));
    return mat3(cu, cv, cw);
}

// Derivative-damped fBm: height value and the accumulated gradient.
vec3 valley(vec2 x, int octaves, float damping) {
    vec2 p = 0.001 * x;
    float a = 0.0, b = 1.0;
    vec2 d = vec2(0.0);
    for (int i = 0; i < 9; i++) {
        if (i >= octaves) break;
        vec3 n = noised(p);
        d += n.yz;
        float div = damping + dot(d, d);
        // keep the divisor away from zero, where the damping term would blow up
        div = sign(div) * max(abs(div), 1e-3);
        a += b * n.x / div;
        b *= 0.5;
        p = kOctave * p * 2.0;
    }
    return vec3(a, d);
}

vec2 terrainMap(vec2 p) {
    float e = valley(p, 4, 2.0).x;
    return vec2(300.0 * e, 1.0 - smoothstep(-0.52, 0.13, abs(e + 0.012)));
}

float fog(float t) { return 1.0 - exp(-0.0000001 * t * t); }
vec3 applyFog(vec3 col, float t) { return mix(col, vec3(0.5, 0.4, 0.95), fog(t)); }

vec4 cloudsMap(vec3 pos) {
    vec4 n = fbmd_8(pos * 0.003 * vec3(0.6, 0.6 + iGlobalTime / 2.0, 0.6) - vec3(0.1, 1.9, 0.8));
    vec2 h = smoothstepd(-60.0, 10.0, pos.y) - smoothstepd(10.0, 500.0, pos.y);
    return vec4(2.0 * n.x + h.x - 1.3, 2.0 * n.yzw * vec3(0.6, 1.0, 0.6) * 0.003 + vec3(0.0, h.y, 0.0));
}

vec4 renderClouds(vec3 ro, vec3 rd, float tmax) {
    vec4 sum = vec4(0.0);
    float tl = (-10.0 - ro.y) / rd.y;
    float th = (300.0 - ro.y) / rd.y;
    float tmin = max(0.0, min(tl, th));
    tmax = min(tmax, max(tl, th));
    float t = tmin;
    for (int i = 0; i < 128; i++) {
        vec3 pos = ro + t * rd;
        vec4 dg = cloudsMap(pos);
        float den = dg.x;
        float dt = max(0.1, 0.011 * t);
        if (den > 0.001) {
            vec3 nor = normalize(dg.yzw);
            float dif = clamp(dot(nor, sunDir), 0.0, 1.0);
            float rim = pow(clamp(1.0 + dot(nor, rd), 0.0, 1.0), 32.0);
            vec3 lin = vec3(0.7, 0.8, 1.0) * (0.5 + 0.5 * nor.y) + vec3(0.1, 0.4, 0.2) * (0.5 - 0.5 * nor.y) +
                       vec3(1.0, 0.95, 0.85) * 3.0 * dif + vec3(1.0, 0.8, 0.6) * rim + 0.1;
            vec3 col = applyFog(vec3(0.36) * lin, t);
            float alp = clamp(den * 0.25 * min(dt, tmax - t - dt), 0.0, 1.0);
            sum += vec4(col * alp, alp) * (1.0 - sum.a);
        } else {
            dt *= 1.0 + 4.0 * abs(den);
        }
        t += dt;
        if (sum.a > 0.995 || t > tmax) break;
    }
    return clamp(sum, 0.0, 1.0);
}

float terrainShadow(vec3 ro, vec3 rd) {
    float res = 1.0, t = 0.01;
    for (int i = 0; i < 32; i++) {
        vec3 pos = ro + t * rd;
        float h = pos.y - terrainMap(pos.xz).x;
        res = min(res, 64.0 * h);
        if (res < 0.0001) break;
        t += clamp(h, 1.0 + 0.1 * t, 50.0);
    }
    return clamp(res, 0.2, 1.0);
}

vec3 terrainColor(vec3 pos, vec3 rd, float t) {
    vec3 g = valley(pos.xz, 9, T / 100.0 - 0.9) * 1.5;
    vec3 nor = normalize(vec3(-g.x, 0.1 + T / 50.0, -g.z));
    nor = normalize(nor + 0.64 * (1.0 - abs(nor.y)) * fbmd_8(pos * 0.3 * vec3(1.0, 0.02, 1.0)).yzw);

    vec3 col = vec3(4.131, 0.0495, 0.045);
    vec2 q = pos.xz * 0.0005;
    col = mix(col, vec3(2.6, 0.5, 0.1), smoothstep(0.0, 0.6, fbm_9(q * 3.0)));
    col = mix(col, vec3(3.2, 1.9, 0.4), 0.5 * smoothstep(0.3, 0.8, fbm_9(q * 7.0 + 3.1)));
    col = mix(col, vec3(1.2, 1.4, 0.3), 0.4 * smoothstep(0.4, 0.9, fbm_9(q * 11.0 - 1.7)));
    col = mix(col, vec3(3.9, 0.2, 0.1), 0.3 * smoothstep(0.2, 0.7, fbm_9(q * 17.0 + 5.3)));
    col = mix(col, vec3(2.9, 1.2, 0.6), 0.3 * smoothstep(0.5, 0.9, fbm_9(q * 23.0 - 7.9)));
    col = mix(col, vec3(0.9, 1.3, 0.4), 0.25 * smoothstep(0.6, 1.0, nor.y) * smoothstep(0.0, 0.5, fbm_9(q * 31.0)));
    col = mix(col, vec3(3.5, 2.4, 1.2), 0.2 * smoothstep(0.3, 0.6, fbm_9(q * 43.0 + 9.4)));
    col *= 0.02 + 0.02 * fbmd_8(0.05 * pos * vec3(4.0, 1.0, 0.5)).x;

    float dif = clamp(dot(nor, sunDir), 0.0, 1.0);
    float sha = dif > 0.0001 ? terrainShadow(pos + nor * 0.01, sunDir) : 0.2;
    float bak = clamp(dot(nor, normalize(vec3(-sunDir.x, 0.0, -sunDir.z))), 0.0, 1.0);
    vec3 lin = (2.0 * mix(vec3(0.01, 0.02, 0.0), vec3(0.9, 0.4, 0.2), clamp(0.5 + 10.5 * nor.y, 0.0, 1.0)) +
                20.0 * vec3(1.0, 0.9, 0.8) * dif * sha + 0.35 * bak) / 50.0;
    return applyFog(col * lin, t);
}

float raymarchTerrain(vec3 ro, vec3 rd) {
    float t = 15.0, ot = t, odis = 0.0, dis = 0.0, th = 0.0;
    for (int i = 0; i < 400; i++) {
        th = 0.001 * t;
        vec3 pos = ro + t * rd;
        vec2 env = terrainMap(pos.xz);
        dis = pos.y - env.x;
        if (dis < th) break;
        ot = t;
        odis = dis;
        t += dis * 0.8 * (1.0 - 0.55 * env.y);
        if (t > 5000.0) break;
    }
    // A ray that leaves the march without reaching the ground has no second sample to
    // interpolate with: it ends where the march stopped.
    return dis == odis ? t : ot + (th - odis) * (t - ot) / (dis - odis);
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    T = iGlobalTime;
    m2i = inverse(m2);
    m3i = transpose(m3);

    float tau = (T + offset.x) * 10.0;
    vec3 ro = vec3(posCamera.y - 3.0 * tau, -99.25 + T + posCamera.x, posCamera.z + 5.0 + 2.0 * T);
    vec3 ta = vec3(targetCamera.y - 3.0 * tau, -98.25 + T + targetCamera.x, ro.z - 45.0 + targetCamera.z);
    vec2 p = (2.0 * gl_FragCoord.xy - iResolution.xy) / iResolution.y;
    vec3 rd = setCamera(ro, ta, 0.0) * normalize(vec3(p, 1.5));

    // Every ray ends on the terrain, however far: the sky behind it is never seen.
    float t = raymarchTerrain(ro, rd);
    vec3 col = terrainColor(ro + t * rd, rd, t);
    vec4 clouds = renderClouds(ro, rd, t);
    col = col * (1.0 - 2.0 / 3.0 * clouds.a) + 2.0 / 3.0 * clouds.rgb;

    float sun = clamp(dot(rd, sunDir), 0.0, 1.0);
    col += 0.25 * vec3(0.0, 0.4, 0.2) * pow(sun, 4.0);
    col = sqrt(1.5 * max(col, 0.0));
    float k = T <= 5.0 ? 1.0 : min(0.5 + T / 10.0, 1.0);
    col = 0.25 * k * col + 0.85 * col * col * (3.0 - 2.0 * col);
    col = pow(max(col, 0.0), vec3(1.0, 0.92, 1.0));
    col *= vec3(1.02, 0.99, 0.99);
    col.b = (col.b + 0.1) / 1.1;
    col = mix(col, col.yyy, 0.015 - T / 100.0);
    col = clamp(col, 0.0, 1.0);
    col *= 0.5 + 0.5 * pow(16.0 * q.x * q.y * (1.0 - q.x) * (1.0 - q.y), 0.05);

    vec4 c0 = texture(iChannel0, vertex.uv);
    if (any(greaterThan(c0.rgb, vec3(0.1)))) col = c0.rgb;

    float tw = offset.y;
    vec2 d = 2.0 * vertex.uv - 1.0;
    d.y *= 1080.0 / 1920.0;
    d.x += 1.0 - tw / 10.0;
    float R = tw > 10.0 ? clamp((42.0 - tw) / 3.0, 0.0, 4.0) : clamp(tw / 5.0, 0.0, 4.0);
    vec2 st = vec2(-0.55 + tw / 30.0, -0.22) + 1.5 * vertex.uv;
    const vec3 tint = vec3(0.9, 1.0, 1.1);
    vec4 shown = vec4(0.0);
    float reach = R * (0.5 + abs(sin(d.y)));
    if (mod(d.y * 1080.0, 72.0) < 36.0) {
        if (abs(d.x + d.y) <= 1.5 * reach) shown = vec4(texture(iChannel1, st).rgb * tint, 0.1);
    } else {
        if (abs(d.x + d.y) <= reach) shown = vec4(texture(iChannel3, st).rgb * tint, 0.1);
    }
    oColor = vec4(col * 0.8, 1.0) + shown;
}
