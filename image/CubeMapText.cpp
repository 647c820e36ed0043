/*
 * Cuts a cube-map text into token and name pairs in one left-to-right pass, and turns a token into
 * a face index by table lookup. The parser doesn't check tokens, so an unknown one shows up only
 * as -1 from the lookup.
 */
#include "image/CubeMapText.h"

namespace Img {

namespace {

// isspace in the C locale, whatever the process locale is.
bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::vector<CubeMapStatement> parseCubeMapText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<CubeMapStatement> statements;
    size_t begin = 0;
    while (statements.size() < 6) {
        const size_t close = text.find(')', begin);
        if (close == std::string_view::npos)
            break;
        const std::string_view statement = text.substr(begin, close + 1 - begin);
        const size_t first = statement.find('"');
        const size_t last = statement.rfind('"');
        // Equal positions mean a single quote character, which can't enclose a name.
        if (first == std::string_view::npos || first == last)
            break;
        const std::string_view lead = statement.substr(0, first);
        // For `posx ("right.png")` the lead is `posx (`, six characters, and keeping four gives
        // `posx`. A lead shorter than two gives an empty token instead of wrapping the unsigned
        // length.
        statements.push_back({std::string(lead.substr(0, lead.size() >= 2 ? lead.size() - 2 : 0)),
                              std::string(statement.substr(first + 1, last - first - 1))});
        begin = close + 1;
        while (begin < text.size() && isCSpace(text[begin]))
            ++begin;
    }
    return statements;
}

int cubeMapFace(std::string_view token) {
    static constexpr std::string_view kTokens[] = {"posx", "negx", "posy", "negy", "posz", "negz"};
    for (int i = 0; i < 6; ++i)
        if (token == kTokens[i])
            return i;
    return -1;
}

} // namespace Img
