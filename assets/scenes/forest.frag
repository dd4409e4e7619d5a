#version 330

// Height-field hills covered by a forest of ellipsoid trees, under a volumetric cloud slab,
// seen from the keyframe camera. "posLight" is the sun direction.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D uSampler;
uniform sampler2D iChannel1; // tree height texture
uniform sampler2D iChannel6; // overlay picture
uniform vec2 uProjectionParams;
uniform vec3 posCamera;
uniform vec3 targetCamera;
uniform vec3 posLight;
uniform float BOX_SIZE;
uniform float BOX_EDGE;
uniform float iCloudParam;
uniform float iAmp;
uniform float iAmp2;
uniform float iCubeRot;
uniform float iTree;
uniform vec3 iCubePos;
uniform vec3 scale;
uniform vec3 colora;
uniform vec3 colorb;
uniform vec3 colorc;

const float kMaxTreeHeight = 2.0;
const mat2 m2 = mat2(0.8, 0.8, -0.6, 0.8);
const mat3 m3 = mat3(0.0, 0.8, 0.6, -0.8, 0.36, -0.48, -0.6, -0.48, 0.64);

vec3 sunDir;
mat2 m2i;
mat3 m3i;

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

// Height and steep-area flag.
vec2 terrainMap(vec2 p) {
    float e = fbm_9(0.001 * p + vec2(1.0, -2.0));
    float s = (1.0 - smoothstep(0.12, 0.13, abs(e + 0.012))) * iAmp2;
    return vec2((180.0 + iAmp) * (e + 0.15 * smoothstep(-0.08, -0.01, e)), s);
}

vec3 terrainNormal(vec2 p) {
    vec3 e = fbmd_9(0.001 * p + vec2(1.0, -2.0));
    return normalize(vec3(-300.0 * e.y, 1.0, -300.0 * e.z));
}

float fog(float t) { return 1.0 - exp(-0.000001 * t * t); }
vec3 applyFog(vec3 col, float t) { return mix(col, vec3(0.4, 0.6, 1.15), fog(t)); }

vec3 sky(vec3 ro, vec3 rd) {
    vec3 col = 0.9 * vec3(0.4, 0.65, 1.0) - rd.y * vec3(0.4, 0.36, 0.4);
    float t = (1000.0 - ro.y) / rd.y;
    if (t > 0.0) {
        vec2 uv = (ro + t * rd).xz;
        col = mix(col, vec3(1.0), 0.4 * smoothstep(-0.2, 0.6, fbm_9(0.002 * uv)));
    }
    col += 0.6 * vec3(1.0, 0.6, 0.3) * pow(max(dot(rd, sunDir), 0.0), 32.0);
    return col;
}

// Distance to the trees, with the tree's relative height, its hash and the displacement.
float treesMap(vec3 p, float rt, out float oHei, out float oMat, out float oDis) {
    oHei = 1.0;
    oDis = 0.0;
    oMat = 0.0;
    float base = terrainMap(p.xz).x * scale.x / 10.0 + texture(iChannel1, p.xz * scale.y / 10.0).r * scale.z / 10.0;
    float d = iCubePos.z / 10.0;
    vec2 n = floor(p.xz), f = fract(p.xz);
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            vec2 g = vec2(float(i), float(j));
            vec2 o = hash2(n + g);
            vec2 v = hash2(n + g + vec2(13.1, 71.7));
            vec2 r = g - f + o;
            float height = kMaxTreeHeight * (0.4 + 0.8 * v.x) + iCubePos.x / 10.0;
            float width = 0.9 * (0.5 + 0.2 * v.x + 0.3 * v.y) + iCubePos.y / 10.0;
            vec3 q = vec3(r.x, p.y - base - height * 0.5, r.y);
            vec3 rad = max(vec3(width, height * iTree / 10.0, width), vec3(1e-3));
            float k0 = length(q / rad), k1 = length(q / (rad * rad));
            float k = k0 * (k0 - 1.0) / k1;
            if (k < d) {
                d = k;
                oMat = 0.5 * hash1(n + g + 111.0) + 0.5 * v.y;
                oHei = (p.y - base) / height;
            }
        }
    if (rt < 350.0) {
        float s = fbm_4(p * 3.0);
        s *= s;
        float att = 1.0 - smoothstep(150.0, 350.0, rt);
        d += 2.0 * s * att * att;
        oDis = s * att;
    }
    return d;
}

float treesShadow(vec3 ro, vec3 rd) {
    float res = 1.0, t = 0.02;
    for (int i = 0; i < 5; i++) {
        float kk1, kk2, kk3;
        float h = treesMap(ro + rd * t, t, kk1, kk2, kk3);
        res = min(res, 32.0 * h / t);
        t += h;
        if (res < 0.001 || t > 50.0) break;
    }
    return clamp(res, 0.0, 1.0);
}

float terrainShadow(vec3 ro, vec3 rd) {
    float res = 1.0, t = 0.01;
    for (int i = 0; i < 32; i++) {
        vec3 pos = ro + t * rd;
        float h = pos.y - terrainMap(pos.xz).x;
        res = min(res, 32.0 * h / t);
        if (res < 0.0001) break;
        t += clamp(h, 1.0 + 0.1 * t, 50.0);
    }
    return clamp(res, 0.0, 1.0);
}

// Terrain hit (or -1) and the distance where the ray enters the tree band (or -1).
vec2 raymarchTerrain(vec3 ro, vec3 rd, float tmin, float tmax) {
    float t = tmin, ot = t, odis = 0.0, odis2 = 0.0, dis = 0.0, th = 0.0, t2 = -1.0;
    for (int i = 0; i < 400; i++) {
        th = 0.001 * t;
        vec3 pos = ro + t * rd;
        vec2 env = terrainMap(pos.xz);
        float dis2 = pos.y - (env.x + kMaxTreeHeight * 1.1);
        if (dis2 < th && t2 < 0.0) t2 = ot + (th - odis2) * (t - ot) / (dis2 - odis2);
        odis2 = dis2;
        dis = pos.y - env.x;
        if (dis < th) break;
        ot = t;
        odis = dis;
        t += dis * 0.8 * (1.0 - 0.75 * env.y);
        if (t > tmax) break;
    }
    t = t > tmax ? -1.0 : ot + (th - odis) * (t - ot) / (dis - odis);
    return vec2(t, t2);
}

vec4 cloudsMap(vec3 pos) {
    vec4 n = fbmd_8(pos * 0.003 * vec3(0.6, 0.6 + iCloudParam + iGlobalTime / 2.0, 0.6) - vec3(0.1, 1.9, 0.8));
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
    for (int i = 0; i < 28; i++) {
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

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    sunDir = posLight;
    m2i = inverse(m2);
    m3i = transpose(m3);

    vec2 p = (2.0 * gl_FragCoord.xy - iResolution.xy) / iResolution.y;
    vec3 ro = posCamera;
    mat3 cam = setCamera(ro, targetCamera, 0.0);
    vec3 rd = cam * normalize(vec3(p, 1.5));

    vec3 col = sky(ro, rd);
    float resT = 2000.0;
    vec2 tt = raymarchTerrain(ro, rd, 15.0, 500.0);
    if (tt.x > 0.0) {
        resT = tt.x;
        vec3 pos = ro + tt.x * rd;
        vec3 nor = terrainNormal(pos.xz);
        nor = normalize(nor + 0.64 * (1.0 - abs(nor.y)) * fbmd_8(pos * 0.3 * vec3(1.0, 0.02, 1.0)).yzw);
        vec3 tcol = mix(vec3(0.135, 0.0675, 0.0075), vec3(0.03, 0.015, 0.0), smoothstep(0.7, 0.9, nor.y));
        float dif = clamp(dot(nor, sunDir), 0.0, 1.0);
        float sha = dif > 0.0001 ? terrainShadow(pos + nor * 0.01, sunDir) : 0.0;
        float bak = clamp(dot(nor, normalize(vec3(-sunDir.x, 0.0, -sunDir.z))), 0.0, 1.0) *
                    clamp((pos.y + 100.0) / 100.0, 0.0, 1.0);
        vec3 lin = 0.2 * mix(vec3(0.02, 0.01, 0.0), vec3(0.9, 0.7, 1.0), clamp(0.5 + 0.5 * nor.y, 0.0, 1.0)) +
                   5.0 * vec3(1.0, 0.8, 0.7) * dif * sha + 0.35 * bak;
        col = applyFog(tcol * lin, tt.x);

        // Trees, between the tree band and the ground.
        if (tt.y > 0.0) {
            float t = tt.y, hei = 0.0, mid = 0.0, displa = 0.0;
            bool hit = false;
            for (int i = 0; i < 16; i++) {
                float h = treesMap(ro + t * rd, t, hei, mid, displa);
                if (h < 0.0001 * t) {
                    hit = true;
                    break;
                }
                t += h;
                if (t > tt.x) break;
            }
            if (hit) {
                resT = t;
                vec3 tp = ro + t * rd;
                const vec2 e = vec2(0.005, -0.005);
                float k1, k2, k3;
                vec3 tn = normalize(e.xyy * treesMap(tp + e.xyy, t, k1, k2, k3) + e.yyx * treesMap(tp + e.yyx, t, k1, k2, k3) +
                                    e.yxy * treesMap(tp + e.yxy, t, k1, k2, k3) + e.xxx * treesMap(tp + e.xxx, t, k1, k2, k3));
                tn = normalize(tn + 2.5 * nor);
                float occ = clamp(hei, 0.0, 1.0) * pow(1.0 - 2.0 * displa, 3.0);
                float tdif = clamp(0.1 + 0.9 * dot(tn, sunDir), 0.0, 1.0);
                float tsha = tdif > 0.0 && sha > 0.001 ? treesShadow(tp + tn * 0.1, sunDir) * sha : sha;
                float spe = pow(clamp(dot(tn, normalize(sunDir - rd)), 0.0, 1.0), 9.0);
                vec3 base = colorc * 0.01;
                base = mix(base, vec3(0.2, 0.02, 0.01) * 0.3, mid);
                base = mix(base, vec3(0.16, 0.09, 0.03) * 0.3, 1.0 - smoothstep(0.75, 0.9, nor.y));
                base *= 1.6;
                vec3 tlin = 10.0 * vec3(1.0, 0.8, 0.6) * tdif * tsha * occ +
                            0.5 * vec3(0.4, 0.6, 1.0) * (0.5 + 0.5 * tn.y) * occ + 0.2 * spe * tsha;
                col = applyFog(base * tlin, t);
            }
        }
    }

    if ((-10.0 - ro.y) / rd.y > 0.0) {
        vec4 clouds = renderClouds(ro, rd, resT);
        col = col * (1.0 - clouds.a) + clouds.rgb;
    }

    float sun = clamp(dot(rd, sunDir), 0.0, 1.0);
    col += 0.25 * vec3(0.0, 0.4, 1.2) * pow(sun, 4.0);
    col = sqrt(max(col, 0.0));
    col = 0.15 * col + 0.85 * col * col * (3.0 - 2.0 * col);
    col = pow(max(col, 0.0), colora);
    col = clamp(col * colorb, 0.0, 1.0);

    vec4 c6 = texture(iChannel6, vertex.uv);
    if (any(greaterThan(c6.rgb, vec3(0.1)))) col = c6.rgb;
    oColor = vec4(col, 1.0);
}
