#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// Square blocks of PixelateSize pixels of a 640 x 480 frame.
uniform sampler2D Texture;
uniform vec4 Color;
uniform float PixelateSize;
void main() {
    vec2 block = vec2(max(PixelateSize, 1.0)) / vec2(640.0, 480.0);
    vec2 c = (floor(gl_TexCoord[0].xy / block) + 0.5) * block;
    gl_FragColor = texture2D(Texture, c) * Color;
}
