#vertexprogram
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
uniform sampler2D Texture0;
uniform vec2 scale;
uniform float factor;
uniform vec3 color;
// Five taps along the pass, binomial weights, weighed by factor, color added.
void main() {
    vec2 p = gl_TexCoord[0].st;
    vec4 sum = texture2D(Texture0, p) * 6.0;
    sum += (texture2D(Texture0, p - scale) + texture2D(Texture0, p + scale)) * 4.0;
    sum += texture2D(Texture0, p - 2.0 * scale) + texture2D(Texture0, p + 2.0 * scale);
    gl_FragColor = sum * (factor / 16.0) + vec4(color, 0.0);
}
