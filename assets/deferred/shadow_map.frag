// Shadow-map fragment stage: the pass keeps only the depth; the colour mirrors it.

out vec4 oColor;

void main() {
    oColor = vec4(gl_FragCoord.zzz, 1.0);
}
