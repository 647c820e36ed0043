#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Img {

// One statement of a cube-map text: a face token and the name of an image.
struct CubeMapStatement {
    std::string token;
    std::string name;
};

// Splits a cube-map text such as
//   posx ("right.png") negx ("left.png") posy ("up.png") ...
// into its statements. The text ends at its first zero byte. A statement runs
// up to and including the next ")"; the white space after it (as the C locale
// defines it) is skipped. Its name lies between its first and last double
// quote, and its token is the text before the first quote less its last two
// characters (" (" in the written form). Parsing stops at the first statement
// without a ")" or without two quotes, and after six statements: a cube map
// has six faces and later statements are ignored.
std::vector<CubeMapStatement> parseCubeMapText(std::string_view text);

// The face index of a token ("posx" 0, "negx" 1, "posy" 2, "negy" 3, "posz" 4,
// "negz" 5), or -1.
int cubeMapFace(std::string_view token);

} // namespace Img
