#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// A filmic curve on the frame, then the tint.
uniform sampler2D Texture0;
uniform vec4 Color;
void main() {
    vec3 c = texture2D(Texture0, gl_TexCoord[0].xy).rgb;
    c = c / (c + vec3(0.25)) * 1.25;
    gl_FragColor = vec4(c, 1.0) * Color;
}
