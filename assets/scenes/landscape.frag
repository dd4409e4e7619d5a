// LANDSCAPE SHADER //
#version 330

// A desert gorge winding along a sinusoidal path: ray-marched sandstone walls, tri-planar
// texturing with a bump map, soft shadows and occlusion from the keyframe light, a sky with
// sun and a cloud layer, merged with the deferred scene by depth.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0; // deferred scene colour
uniform sampler2D iChannel1; // surface texture
uniform sampler2D iChannel2; // G-buffer depth
uniform sampler2D iChannel3; // bump texture
uniform sampler2D iChannel6; // overlay picture
uniform vec2 uProjectionParams;
uniform vec3 posCamera;
uniform vec3 targetCamera; // an offset from the eye here
uniform float BOX_SIZE;
uniform float BOX_EDGE;
uniform float iCloudParam;
uniform float iAmp;
uniform float iAmp2;
uniform float iCubeRot;
uniform float iTree;
uniform vec3 iCubePos; // light position
uniform vec3 scale;
uniform vec3 offset;

const float FAR = 80.0;
const float FOV = 3.14159 / 3.0;

vec2 path(float z) { return vec2(8.0 * sin(z * 0.075), 0.75 * cos(z * 0.1)); }

mat2 rot2(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

float hash31(vec3 p) { return fract(sin(dot(p, vec3(21.71, 157.97, 113.43))) * 45758.5453); }

vec3 hash33(vec3 p) {
    float n = sin(dot(p, vec3(7.0, 157.0, 113.0)));
    return fract(vec3(2097152.0, 262144.0, 32768.0) * n);
}

float n2D(vec2 p) {
    vec2 i = floor(p);
    p -= i;
    p *= p * (3.0 - 2.0 * p);
    vec4 h = fract(sin(vec4(0.0, 41.0, 289.0, 330.0) + dot(i, vec2(41.0, 289.0))) * 43758.5453);
    h.xy = mix(h.xy, h.zw, p.y);
    return mix(h.x, h.y, p.x);
}

float n3D(vec3 p) {
    const vec3 s = vec3(7.0, 157.0, 113.0);
    vec3 ip = floor(p);
    p -= ip;
    vec4 h = vec4(0.0, s.yz, s.y + s.z) + dot(ip, s);
    p = p * p * (3.0 - 2.0 * p);
    h = mix(fract(sin(h) * 43758.5453), fract(sin(h + s.x) * 43758.5453), p.x);
    h.xy = mix(h.xz, h.yw, p.y);
    return mix(h.x, h.y, p.z);
}

float terrain(vec2 p) {
    p = p / 7.0 + 0.5;
    float a = 1.0, sum = 0.0, res = 0.0;
    for (int i = 0; i < 5; i++) {
        res += n2D(p) * a;
        p = mat2(1.0, -0.75, 0.75, 1.0) * p * 2.72;
        sum += a;
        a *= -0.5 / 1.7;
    }
    return res / sum;
}

float smax(float a, float b, float s) {
    float h = clamp(0.5 + 0.5 * (a - b) / s, 0.0, 1.0);
    return mix(b, a, h) + h * (1.0 - h) * s;
}

float map(vec3 p) {
    float height = terrain(p.xz);
    p.xy -= path(p.z);
    vec2 c = abs(vec2(p.x, p.y * 0.7) + vec2(0.0, -2.75));
    float g = smax(6.0 - mix(length(c), max(c.x, c.y), 0.25), p.y - 1.75, 2.0);
    return 0.7 * (g + 4.0 * (0.5 - height));
}

float trace(vec3 ro, vec3 rd) {
    float t = 0.0;
    for (int i = 0; i < 160; i++) {
        float d = map(ro + rd * t);
        if (abs(d) < 0.001 * (t * 0.125 + 1.0) || t > FAR) break;
        t += d;
    }
    return min(t, FAR);
}

vec3 normalAt(vec3 p) {
    const vec2 e = vec2(0.002, -0.002);
    return normalize(e.xyy * map(p + e.xyy) + e.yyx * map(p + e.yyx) + e.yxy * map(p + e.yxy) +
                     e.xxx * map(p + e.xxx));
}

// Tri-planar lookup, squared as a rough conversion to linear colour.
vec3 tex3D(sampler2D t, vec3 p, vec3 n) {
    vec3 w = sqrt(abs(n));
    w /= (w.x + w.y + w.z);
    vec3 tx = texture(t, (p.zy + offset.x) * scale.x).xyz;
    vec3 ty = texture(t, (p.xz + offset.y) * scale.y).xyz;
    vec3 tz = texture(t, (p.xy + offset.z) * scale.z).xyz;
    return tx * tx * w.x + ty * ty * w.y + tz * tz * w.z;
}

float grey(vec3 p, vec3 n) { return dot(vec3(0.299, 0.587, 0.114), tex3D(iChannel3, p, n)); }

vec3 bump(vec3 p, vec3 n, float factor) {
    const float e = 0.001;
    float ref = grey(p, n);
    vec3 g = vec3(grey(p - vec3(e, 0.0, 0.0), n) - ref, grey(p - vec3(0.0, e, 0.0), n) - ref,
                  grey(p - vec3(0.0, 0.0, e), n) - ref) / e;
    g -= n * dot(n, g);
    return normalize(n + g * factor);
}

float softShadow(vec3 ro, vec3 lp, float t, float depthCap) {
    const float k = 16.0;
    vec3 r = lp - ro;
    float end = max(length(r), 0.0001);
    r /= end;
    float shade = 1.0;
    float dist = 0.0025 * (t * 0.125 + 1.0);
    for (int i = 0; i < 48; i++) {
        float h = min(map(ro + r * dist), depthCap);
        shade = min(shade, smoothstep(0.0, 1.0, k * h / dist));
        dist += clamp(h, 0.02, 0.25);
        if (h < 0.0 || dist > end) break;
    }
    return min(max(shade, 0.0) + 0.15, 1.0);
}

float occlusion(vec3 p, vec3 n) {
    float occ = 0.0, sca = 1.5;
    for (int i = 0; i < 5; i++) {
        float hr = 0.01 + float(i) * 0.125;
        occ += (hr - map(p + n * hr)) * sca;
        sca *= 0.7;
    }
    return clamp(1.0 - occ, 0.0, 1.0);
}

float cloudDensity(vec3 p) {
    p = p * vec3(1.0, 4.0, 1.0) / 400.0;
    return 1.14 * n3D(p) + 0.57 * n3D(p) + 0.28 * n3D(p * 4.0) + 0.15 * n3D(p * 8.0);
}

vec3 clouds(vec3 ro, vec3 rd, vec3 lp) {
    vec3 h3 = hash33(rd);
    rd = normalize(rd + (h3 - 0.5) * 0.004);
    float stepLen = 50.0 * (1.0 + (h3.x - 0.5) * 0.04);
    vec3 sn = normalize(h3 * 0.03 - rd);
    float total = 0.0, t = 0.0;
    vec3 col = vec3(0.0);
    for (int i = 0; i < 4; i++) {
        vec3 sp = ro + rd * t;
        float d = cloudDensity(sp);
        float ld = d < 0.5 ? 0.5 - d : 0.0;
        float w = (1.0 - total) * ld;
        total += w * 0.5 + 1.0 / 65.0;
        vec3 l = lp - sp;
        float lDist = max(length(l), 0.001);
        l /= lDist;
        float diff = max(dot(l, sn), 0.0);
        float spec = pow(max(dot(reflect(-l, sn), -rd), 0.0), 4.0);
        col += w * (diff + vec3(1.0, 0.75, 0.5) * spec + 0.5) * 100.0 /
               (1.0 + lDist * 0.005 + lDist * lDist * 0.00005);
        t += stepLen;
        if (total > 1.0 || t > FAR * 3.0) break;
    }
    return col;
}

vec3 sky(vec3 ro, vec3 rd, vec3 lp, float t) {
    vec3 s = normalize(lp - ro);
    float sun = max(dot(rd, s), 0.0);
    float h = 0.25 * pow(1.0 - max(rd.y, 0.0), 3.0);
    vec3 col = mix(vec3(0.2, 0.4, 0.8), vec3(0.8, 0.75, 0.7), sun / 2.0);
    col = mix(col, vec3(1.0, 0.5, 0.25), h);
    col += 0.25 * vec3(1.0, 0.7, 0.4) * pow(sun, 5.0) + 0.25 * vec3(1.0, 0.8, 0.6) * pow(sun, 64.0) +
           0.15 * vec3(1.0, 0.9, 0.7) * max(pow(sun, 512.0), 0.25);
    col = clamp(col + hash31(rd) * 0.04 - 0.02, 0.0, 1.0);
    if (t >= FAR) {
        float tt = (1000.0 - ro.y) / (rd.y + 0.2);
        if (tt > 0.0) col = mix(col, vec3(1.0), clouds(ro + rd * tt, rd, lp));
    }
    return col;
}

vec3 shade(vec3 ro, vec3 rd, vec3 lp, float t, float depth) {
    if (t >= FAR) return vec3(0.0);
    vec3 sp = ro + rd * t;
    vec3 n = normalAt(sp);
    n = bump(sp / 2.0, n, 0.15);

    vec3 origin = sp + n * 0.002;
    float sh = softShadow(origin, lp, t, depth * iTree * length(lp - origin));
    float ao = occlusion(sp, n);
    float shadowTerm = (sh + 0.25 * ao) * ao;

    vec3 l = lp - sp;
    float lDist = max(length(l), 0.001);
    l /= lDist;
    float atten = 3.0 / (1.0 + lDist * 0.005 + lDist * lDist * 0.00005);
    float diff = max(dot(n, l), 0.0);
    float spec = pow(max(dot(reflect(-l, n), -rd), 0.0), 64.0);

    vec3 tx = tex3D(iChannel1, sp / 8.0, n);
    vec3 g1 = mix(vec3(1.0), vec3(0.8, 1.3, 0.2), smoothstep(0.5, 1.0, n.y));
    vec3 g2 = mix(vec3(1.0), vec3(0.9, 0.7, 0.3), smoothstep(0.2, 0.7, n.y));
    vec3 albedo = mix(tx, tx * g1 * g2, smoothstep(0.7, 1.0, n.y));

    return albedo * (diff + 0.5 * ao + vec3(1.0, 0.7, 0.5) * spec) * atten * shadowTerm;
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution.xy) / iResolution.y;

    vec3 ro = posCamera;
    vec3 lk = ro + vec3(0.0, -0.04, 0.25) + targetCamera;
    vec3 lp = iCubePos;
    ro.xy += path(ro.z);
    lk.xy += path(lk.z);
    lp.xy += path(lp.z);

    vec3 forward = normalize(lk - ro);
    vec3 right = normalize(vec3(forward.z, 0.0, -forward.x));
    vec3 up = cross(forward, right);
    vec3 dir = forward + FOV * uv.x * right + FOV * uv.y * up;
    vec3 rd = normalize(dir);
    vec2 sw = path(lk.z);
    rd.xy *= rot2(-sw.x / 24.0);
    rd.yz *= rot2(-sw.y / 16.0);

    float depth = uProjectionParams.y / (texture(iChannel2, vertex.uv).r - uProjectionParams.x);
    float L = depth * iTree * length(dir);

    float sc = trace(ro, rd);
    vec4 c0 = texture(iChannel0, vertex.uv);
    float t;
    vec3 surface;
    if (L < sc) {
        t = L;
        surface = c0.rgb;
    } else {
        t = min(L, sc);
        surface = shade(ro, rd, lp, t, depth);
    }

    vec3 skyCol = sky(ro, rd, lp, t);
    vec3 col = mix(surface, skyCol, smoothstep(0.0, 0.95, t / FAR));

    vec2 s = gl_FragCoord.xy / iResolution.xy;
    float v = pow(16.0 * s.x * s.y * (1.0 - s.x) * (1.0 - s.y), 0.125) * 0.5 + 0.05;
    col = mix(pow(min(vec3(0.5, 1.0, 1.0) * col, 1.0), vec3(1.0, 3.0, 16.0)), col, v);

    if (L < 0.0)
        col = c0.rgb;
    else if (iCubeRot > 0.0)
        col += c0.rgb / (2.0 * iCubeRot / 10.0);

    float z = clamp((1.0 - s.x) * iAmp2 / 1000.0, 0.0, 1.0);
    vec4 o = mix(texture(iChannel6, vec2(0.0, -0.3 + iAmp / 1000.0) + 2.0 * vertex.uv), vec4(0.0), z);
    oColor = vec4(sqrt(clamp(col, 0.0, 1.0)), 1.0) + o;
}
