#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// Two tones: a pixel brighter than its 3 x 3 neighbourhood, moved towards
// Treshold, takes the colour; the rest goes black.
uniform sampler2D Texture;
uniform vec4 Color;
uniform float Treshold;
uniform vec2 Size;
float luma(vec2 c) { return dot(texture2D(Texture, c).rgb, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 c = gl_TexCoord[0].xy;
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += luma(c + vec2(float(x), float(y)) * Size);
    float limit = mix(sum / 9.0, Treshold, 0.5);
    gl_FragColor = luma(c) > limit ? Color : vec4(0.0, 0.0, 0.0, Color.a);
}
