#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// PosterizeLevel steps per channel.
uniform sampler2D Texture;
uniform vec4 Color;
uniform float PosterizeLevel;
void main() {
    float levels = max(PosterizeLevel, 1.0);
    vec4 c = texture2D(Texture, gl_TexCoord[0].xy);
    gl_FragColor = vec4(floor(c.rgb * levels + 0.5) / levels, c.a) * Color;
}
