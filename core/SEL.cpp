#include "core/SEL.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/CLocale.h"
#include "core/Spectrum.h"
#include "math/Perlin.h"

namespace Core {

namespace {

// Character classes of the C locale, whatever the process locale is.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What a tree past the content total is refused as.
constexpr const char* kWhat = "expression";

// The C library's atof in the C locale: the longest prefix that reads as a
// number, rounded to double; the expression keeps it as a float. The token is
// read from a copy of its own: the source goes on past it.
float parseNumber(std::string_view token) {
    const std::string digits(token);
    return static_cast<float>(strtod_l(digits.c_str(), nullptr, cLocale()));
}

// A token as an error text shows it: a text can be one token megabytes long.
std::string shownToken(std::string_view token) {
    constexpr size_t kShown = 64;
    return token.size() <= kShown ? std::string(token) : std::string(token.substr(0, kShown)) + "...";
}

// Built-ins take and give single precision; the C library functions they call
// work on the argument widened to double.
float narrow(double v) {
    return static_cast<float>(v);
}

float fft(float x) {
    const double bin = std::floor(static_cast<double>(x) + 0.5);
    if (!(bin >= 0.0 && bin < kSpectrumSize))
        return 0.0f;
    return spectrum()[static_cast<int>(bin)];
}

float defaultFunction(float) {
    return 0.0f;
}

struct BuiltInEntry {
    const char* name;
    SEL::BuiltIn function;
};

const BuiltInEntry kBuiltIns[] = {
    {"sin", [](float x) { return narrow(std::sin(double(x))); }},
    {"cos", [](float x) { return narrow(std::cos(double(x))); }},
    {"tan", [](float x) { return narrow(std::tan(double(x))); }},
    {"asin", [](float x) { return narrow(std::asin(double(x))); }},
    {"acos", [](float x) { return narrow(std::acos(double(x))); }},
    {"atan", [](float x) { return narrow(std::atan(double(x))); }},
    {"log", [](float x) { return narrow(std::log(double(x))); }},
    {"exp", [](float x) { return narrow(std::exp(double(x))); }},
    {"sqrt", [](float x) { return narrow(std::sqrt(double(x))); }},
    {"floor", [](float x) { return narrow(std::floor(double(x))); }},
    {"ceil", [](float x) { return narrow(std::ceil(double(x))); }},
    {"abs", [](float x) { return narrow(std::fabs(double(x))); }},
    {"fft", fft},
    {"deg", [](float x) { return x * 57.295776f; }},
    {"rad", [](float x) { return x * 0.017453292f; }},
    {"noise", [](float x) { return Math::Perlin::instance().noise1(x); }},
    {"default", defaultFunction},
};

SEL::BuiltIn findBuiltIn(std::string_view name) {
    for (const BuiltInEntry& entry : kBuiltIns)
        if (name == entry.name)
            return entry.function;
    return nullptr;
}

const char* const kCellNames[] = {"time", "beat", "beatfract", "pi", "e", "zero"};

// Caches the node's value when it is constant; false when it is not.
bool foldSelf(SEL::AST& node) {
    if (!node.isConstant())
        return false;
    node.value = node.evaluate();
    node.flag = true;
    return true;
}

} // namespace

// ---- tree nodes ----

template <class Base> void SEL::Binary<Base>::fold() {
    if (!foldSelf(*this)) {
        left.fold();
        right.fold();
    }
}

template struct SEL::Binary<SEL::AST>;
template struct SEL::Binary<SEL::Expr>;

float SEL::Term::evaluate() const {
    if (flag)
        return value;
    const float l = left.get();
    const float r = right.get();
    switch (op) {
    case '*':
        return l * r;
    case '/':
        return r == 0.0f ? 0.0f : l / r;
    case '^':
        return narrow(std::pow(double(l), double(r)));
    case '%':
        return narrow(std::fmod(double(l), double(r)));
    default:
        return l;
    }
}

float SEL::AddExpr::evaluate() const {
    if (flag)
        return value;
    const float l = left.get();
    const float r = right.get();
    return op == '+' ? l + r : l - r;
}

float SEL::BoolExpr::evaluate() const {
    if (flag)
        return value;
    const float l = left.get();
    const float r = right.get();
    bool holds = false;
    switch (comparison) {
    case Less:
        holds = l < r;
        break;
    case LessEqual:
        holds = l <= r;
        break;
    case Greater:
        holds = l > r;
        break;
    case GreaterEqual:
        holds = l >= r;
        break;
    case Equal:
        holds = l == r;
        break;
    case NotEqual:
        holds = l != r;
        break;
    }
    return holds ? 1.0f : 0.0f;
}

float SEL::IfAtom::evaluate() const {
    if (flag)
        return value;
    // Any value but 0 is true, NaN included.
    return condition.get() == 0.0f ? elseValue.get() : thenValue.get();
}

bool SEL::IfAtom::isConstant() const {
    return condition.isConstant() && thenValue.isConstant() && elseValue.isConstant();
}

void SEL::IfAtom::fold() {
    if (!foldSelf(*this)) {
        condition.fold();
        thenValue.fold();
        elseValue.fold();
    }
}

float SEL::CallAtom::evaluate() const {
    if (flag)
        return value;
    return function(argument.get());
}

// The spectrum changes from frame to frame.
bool SEL::CallAtom::isConstant() const {
    return argument.isConstant() && function != fft;
}

void SEL::CallAtom::fold() {
    if (!foldSelf(*this))
        argument.fold();
}

void SEL::Identifier::fold() {
    foldSelf(*this);
}

// ---- the expression ----

// Bounds the nesting of the grammar levels.
class SEL::DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth) {
        if (m_depth >= kMaxDepth)
            throw std::runtime_error("SEL Parser expression nested too deeply");
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

// The first pass over a text: the bytes its nodes take in their block,
// charged as they grow (in steps, so that a node costs no charge of its own),
// so that a tree past the content total is refused before any of it is built.
// Nothing is made: a node's fields are never filled.
class SEL::NodeCount {
public:
    struct Node {
        // Only so that the grammar's fill functions compile for both passes:
        // the count never calls them.
        operator AST*() const { return nullptr; }
    };

    explicit NodeCount(SEL& sel) : m_sel(sel) {}

    template <class T, class Fill> Node make(Fill&&) {
        m_bytes = placedEnd<T>(m_bytes);
        if (int64_t(m_bytes) - m_charged >= kChargeStep)
            chargeTo(int64_t(m_bytes));
        return {};
    }

    // The block's size, charged whole.
    size_t finish() {
        chargeTo(heapBlockBytes(m_bytes));
        return m_bytes;
    }

    // Where a node of type T placed at offset ends.
    template <class T> static size_t placedEnd(size_t offset) {
        return (offset + alignof(T) - 1) / alignof(T) * alignof(T) + sizeof(T);
    }

private:
    static constexpr int64_t kChargeStep = int64_t(64) << 10;

    void chargeTo(int64_t bytes) {
        m_sel.m_charge.add(bytes - m_charged, kWhat);
        m_sel.m_buildingBytes += bytes - m_charged;
        m_charged = bytes;
    }

    SEL& m_sel;
    size_t m_bytes = 0;
    int64_t m_charged = 0;
};

// The second pass: the nodes made in the block the first pass sized.
class SEL::NodePlacement {
public:
    using Node = AST*;

    NodePlacement(std::byte* block, size_t size) : m_block(block), m_size(size) {}

    template <class T, class Fill> Node make(Fill&& fill) {
        const size_t end = NodeCount::placedEnd<T>(m_used);
        // Both passes parse the same text alike; this only guards the block.
        if (end > m_size)
            throw std::logic_error("SEL tree outgrew its counted block");
        T* node = new (m_block + end - sizeof(T)) T();
        m_used = end;
        fill(*node);
        return node;
    }

private:
    std::byte* m_block;
    size_t m_size;
    size_t m_used = 0;
};

SEL::SEL()
    : m_cells{Constant(0.0f, false),      Constant(0.0f, false),      Constant(0.0f, false),
              Constant(3.1415927f, true), Constant(2.7182817f, true), Constant(0.0f, true)} {}

SEL::~SEL() = default;

void SEL::read(std::istream& in) {
    Function::read(in);
    const int64_t before = m_charge.bytes();
    std::string text = readString(in, m_charge, kWhat);
    const int64_t charged = m_charge.bytes() - before;
    if (!in || text.empty()) {
        // A truncated text is not compiled, and an empty one changes nothing.
        m_charge.add(-charged, kWhat);
        return;
    }
    compile(std::move(text), charged);
}

void SEL::write(std::ostream& out) const {
    Function::write(out);
    writeString(out, m_source);
}

float SEL::evaluate(float time) {
    if (!m_tree)
        return 0.0f;
    if (m_usedCells & (1u << Time))
        m_cells[Time].value = time;
    if (m_usedCells & (1u << Beat))
        m_cells[Beat].value = std::floor(time);
    if (m_usedCells & (1u << BeatFract))
        m_cells[BeatFract].value = narrow(double(time) - std::floor(double(time)));
    return m_tree.get();
}

void SEL::setSource(const std::string& text) {
    if (text.empty())
        return;
    const int64_t charged = textHeapBytes(text.size());
    m_charge.add(charged, kWhat);
    std::string copy;
    try {
        copy = text;
    } catch (...) {
        m_charge.add(-charged, kWhat);
        throw;
    }
    compile(std::move(copy), charged);
}

void SEL::startParse() {
    m_position = 0;
    m_depth = 0;
    m_parsedCells = 0;
    m_peekedAt = SIZE_MAX;
}

void SEL::compile(std::string text, int64_t charged) {
    // The old text and tree stay, and stay charged, until the new ones are whole.
    std::string kept = std::move(m_source);
    m_source = std::move(text);
    m_buildingBytes = charged;
    try {
        NodeCount count(*this);
        startParse();
        parseExpression(count);
        const size_t size = count.finish();
        std::unique_ptr<std::byte[]> nodes(new std::byte[size]);
        mapWhole(nodes.get(), size);
        NodePlacement placement(nodes.get(), size);
        startParse();
        const Operand tree = operand(parseExpression(placement));
        m_nodes = std::move(nodes);
        m_tree = tree;
    } catch (...) {
        // Swapped, not moved back: a short old text moved onto the new one
        // would keep the new one's buffer, uncharged.
        m_source.swap(kept);
        m_charge.add(-m_buildingBytes, kWhat);
        m_buildingBytes = 0;
        throw;
    }
    m_charge.add(-m_heldBytes, kWhat);
    m_heldBytes = m_buildingBytes;
    m_buildingBytes = 0;
    m_usedCells = m_parsedCells;
}

std::string_view SEL::nextToken() {
    if (m_position == m_peekedAt) {
        m_position = m_peekedEnd;
        m_peekedAt = SIZE_MAX;
        return m_peeked;
    }
    const std::string_view s = m_source;
    size_t pos = m_position;
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    if (pos >= s.size()) {
        m_position = pos;
        return {};
    }
    const size_t start = pos;
    const char c = s[pos];
    if (isDigit(c) || c == '.') {
        bool dot = false, exponent = false;
        while (pos < s.size()) {
            const char d = s[pos];
            if (isDigit(d)) {
                ++pos;
            } else if (d == '.' && !dot) {
                dot = true;
                ++pos;
            } else if (d == 'e' && !exponent) {
                exponent = true;
                ++pos;
                if (pos < s.size() && s[pos] == '-')
                    ++pos;
            } else {
                break;
            }
        }
    } else if (isLetter(c)) {
        ++pos;
        while (pos < s.size() && (isLetter(s[pos]) || isDigit(s[pos])))
            ++pos;
    } else if (c == '!' || c == '=') {
        if (pos + 1 >= s.size())
            throw std::runtime_error("SEL Parser expected '=' got ");
        if (s[pos + 1] != '=')
            throw std::runtime_error(std::string("SEL Parser expected '=' got ") + s[pos + 1]);
        pos += 2;
    } else if (c == '<' || c == '>') {
        pos += (pos + 1 < s.size() && s[pos + 1] == '=') ? 2 : 1;
    } else {
        switch (c) {
        case '(':
        case ')':
        case '*':
        case '+':
        case '-':
        case '/':
        case '%':
        case '^':
            ++pos;
            break;
        default:
            throw std::runtime_error(std::string("SEL Parser got unknown token ") + c);
        }
    }
    m_position = pos;
    return s.substr(start, pos - start);
}

std::string_view SEL::peekToken() {
    const size_t saved = m_position;
    const std::string_view token = nextToken();
    m_peekedAt = saved;
    m_peekedEnd = m_position;
    m_peeked = token;
    m_position = saved;
    return token;
}

bool SEL::peekIs(std::string_view token) {
    return peekToken() == token;
}

void SEL::expect(std::string_view token) {
    const std::string_view found = nextToken();
    if (!token.empty() && found != token)
        throw std::runtime_error("SEL Parser expected '" + std::string(token) + "' but got '" + shownToken(found) +
                                 "'");
}

template <class Maker> typename Maker::Node SEL::parseExpression(Maker& maker) {
    DepthGuard guard(m_depth);
    const auto left = parseTerm(maker);
    const std::string_view token = peekToken();
    if (token == "+" || token == "-") {
        nextToken();
        const auto right = parseExpression(maker);
        return maker.template make<AddExpr>([&](auto& node) {
            node.op = token[0];
            node.left = operand(left);
            node.right = operand(right);
        });
    }
    static const std::pair<const char*, int> kComparisons[] = {
        {"<=", BoolExpr::LessEqual},    {"<", BoolExpr::Less},   {">", BoolExpr::Greater},
        {">=", BoolExpr::GreaterEqual}, {"==", BoolExpr::Equal}, {"!=", BoolExpr::NotEqual}};
    for (const auto& [text, comparison] : kComparisons) {
        if (token == text) {
            nextToken();
            const auto right = parseExpression(maker);
            return maker.template make<BoolExpr>([&, comparison = comparison](auto& node) {
                node.comparison = comparison;
                node.left = operand(left);
                node.right = operand(right);
            });
        }
    }
    return left; // a comparison without a right operand passes the term's value through
}

template <class Maker> typename Maker::Node SEL::parseTerm(Maker& maker) {
    DepthGuard guard(m_depth);
    const auto left = parseAtom(maker);
    const std::string_view token = peekToken();
    if (token != "*" && token != "/" && token != "^" && token != "%")
        return left; // a term without a right operand passes the atom's value through
    nextToken();
    char op = token[0];
    if (op == '*' && peekIs("*")) { // "**" is "^"
        nextToken();
        op = '^';
    }
    const auto right = parseTerm(maker);
    return maker.template make<Term>([&](auto& node) {
        node.op = op;
        node.left = operand(left);
        node.right = operand(right);
    });
}

template <class Maker> typename Maker::Node SEL::parseAtom(Maker& maker) {
    DepthGuard guard(m_depth);
    const std::string_view token = nextToken();
    if (token == "if") {
        const auto condition = parseExpression(maker);
        expect("then");
        const auto thenValue = parseExpression(maker);
        expect("else");
        const auto elseValue = parseExpression(maker);
        expect("endif");
        return maker.template make<IfAtom>([&](auto& node) {
            node.condition = operand(condition);
            node.thenValue = operand(thenValue);
            node.elseValue = operand(elseValue);
        });
    }
    if (!token.empty() && (isDigit(token[0]) || token[0] == '.')) {
        return maker.template make<Constant>([&](auto& node) {
            // The copy a long number is read from counts while it is read.
            const int64_t copy = textHeapBytes(token.size());
            m_charge.add(copy, kWhat);
            m_buildingBytes += copy;
            node.value = parseNumber(token);
            node.flag = true;
            m_charge.add(-copy, kWhat);
            m_buildingBytes -= copy;
        });
    }
    if (token == "(") {
        const auto inner = parseExpression(maker);
        expect(")");
        return inner; // the parenthesis only passes the value through
    }
    if (peekIs("(")) {
        nextToken();
        const BuiltIn function = findBuiltIn(token);
        const auto argument = parseExpression(maker);
        expect(")");
        return maker.template make<CallAtom>([&](auto& node) {
            node.function = function;
            if (!function) {
                // An unknown function always gives 0 and never evaluates its argument.
                node.function = defaultFunction;
                node.flag = true;
                node.value = 0.0f;
            }
            node.argument = operand(argument);
        });
    }
    // Any other token, including the end, operators and keywords where an operand
    // is due, names an identifier; unknown names read the cell "zero".
    const Constant* cell = findCell(token);
    return maker.template make<Identifier>([&](auto& node) { node.cell = cell; });
}

const SEL::Constant* SEL::findCell(std::string_view name) {
    int index = Zero;
    for (int i = 0; i < CellCount; ++i)
        if (name == kCellNames[i])
            index = i;
    m_parsedCells |= 1u << index;
    return &m_cells[index];
}

SEL::Operand SEL::operand(AST* node) {
    return Operand{node, node->leafValue()};
}

} // namespace Core
