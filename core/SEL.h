#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "core/Factory.h"
#include "core/Function.h"
#include "core/StoredCount.h"

namespace Core {

// A function of time given by an arithmetic expression text, for example
// "sin(time*3.1415927)*0.5+0.5" or "if beatfract < 0.5 then 1 else 0 endif".
// The text is compiled into a tree once, when it is set, and the tree is walked
// at every evaluation. The text and the tree count in the content total while
// held, so that no stored text can make the program hold more than it allows.
// A text is parsed twice: first only to count (and charge) the bytes of its
// nodes, so that a tree past the total is refused before any of it is built,
// then to place the nodes in one block of that size, freed at once.
// The grammar and its quirks (no unary minus, right-grouped operators, trailing
// text ignored) are what stored tracks are written against.
class SEL : public Function {
public:
    // Deepest nesting of grammar levels a text may reach (each parenthesis costs
    // three, each chained operator one), so that parsing, evaluating and deleting
    // a tree never exhausts the stack.
    static constexpr int kMaxDepth = 600;

    // Tree nodes. A node's flag means "constant" for a number or an identifier
    // cell and "folded" (value cached) for every other node. Nodes live in
    // their expression's block and own nothing, so none is ever destroyed on
    // its own.
    struct AST {
        virtual ~AST() = default;
        virtual float evaluate() const = 0;
        virtual bool isConstant() const { return flag; }
        // Caches the values of the constant parts of the subtree.
        virtual void fold() {}
        // Where a number's or an identifier's value is read from; null for
        // nodes that compute theirs.
        virtual const float* leafValue() const { return nullptr; }

        bool flag = false;
        float value = 0.0f;
    };

    struct Atom : AST {};
    // A number, and the value cell of an identifier: its value is AST::value.
    struct Constant : Atom {
        Constant() = default;
        Constant(float v, bool constant) {
            value = v;
            flag = constant;
        }
        float evaluate() const override { return value; }
        const float* leafValue() const override { return &value; }
    };

    // An operand held by a node. Numbers and identifiers are read straight from
    // their value (a number's own, an identifier's cell) instead of through a
    // call: they never consult a flag, so the result is the same.
    struct Operand {
        AST* node = nullptr;
        const float* leaf = nullptr;

        explicit operator bool() const { return node != nullptr; }
        float get() const { return leaf ? *leaf : node->evaluate(); }
        bool isConstant() const { return node->isConstant(); }
        void fold() { node->fold(); }
    };

    // Nodes that only pass a value through (a comparison or term without a right
    // operand, a parenthesis) are not built: their operand stands in their place.
    struct Expr : AST {};
    // The two-operand nodes: constant when both operands are.
    template <class Base> struct Binary : Base {
        bool isConstant() const override { return left.isConstant() && right.isConstant(); }
        void fold() override;

        Operand left, right;
    };
    struct Term : Binary<AST> {
        float evaluate() const override;

        char op = 0; // '*', '/', '^', '%'
    };
    struct AddExpr : Binary<Expr> {
        float evaluate() const override;

        char op = '+'; // '+' or '-'
    };
    struct BoolExpr : Binary<Expr> {
        enum Comparison : int { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

        float evaluate() const override;

        int comparison = Less;
    };
    struct IfAtom : Atom {
        float evaluate() const override;
        bool isConstant() const override;
        void fold() override;

        Operand condition, thenValue, elseValue;
    };
    using BuiltIn = float (*)(float);
    struct CallAtom : Atom {
        float evaluate() const override;
        bool isConstant() const override;
        void fold() override;

        BuiltIn function = nullptr;
        Operand argument;
    };
    struct Identifier : Atom {
        float evaluate() const override { return cell->value; }
        bool isConstant() const override { return cell->flag; }
        void fold() override;
        const float* leafValue() const override { return &cell->value; }

        const Constant* cell = nullptr;
    };

    SEL();
    ~SEL() override;
    SEL(const SEL&) = delete;
    SEL& operator=(const SEL&) = delete;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    float evaluate(float time) override;

    // Compiles the text; on success it replaces the source and the tree. A parse
    // error, or a tree past the content total ("unable to read expression"),
    // leaves the expression as it was and is raised. An empty text changes
    // nothing.
    void setSource(const std::string& text);
    const std::string& getSource() const { return m_source; }

    // The compiled tree, or none before the first successful compilation.
    AST* getTree() { return m_tree.node; }

    // What the text and the tree hold in the content total.
    int64_t chargedBytes() const { return m_charge.bytes(); }

private:
    enum Cell { Time, Beat, BeatFract, Pi, E, Zero, CellCount };

    class DepthGuard;
    class NodeCount;
    class NodePlacement;

    // Compiles text, of which charged bytes are held in the charge already.
    void compile(std::string text, int64_t charged);
    void startParse();

    // The tokenizer and the grammar levels, over the source at the read
    // position. Tokens are views of the source. The grammar makes its nodes
    // through maker: a NodeCount or a NodePlacement.
    std::string_view nextToken();
    std::string_view peekToken();
    bool peekIs(std::string_view token);
    void expect(std::string_view token);
    template <class Maker> typename Maker::Node parseExpression(Maker& maker);
    template <class Maker> typename Maker::Node parseTerm(Maker& maker);
    template <class Maker> typename Maker::Node parseAtom(Maker& maker);
    static Operand operand(AST* node);
    const Constant* findCell(std::string_view name);

    std::array<Constant, CellCount> m_cells;
    std::string m_source;
    // The block the tree's nodes live in.
    std::unique_ptr<std::byte[]> m_nodes;
    Operand m_tree;
    size_t m_position = 0;
    // The token peekToken found last, so that the nextToken that follows it
    // need not scan it again: where the scan started and ended, and the token.
    size_t m_peekedAt = SIZE_MAX;
    size_t m_peekedEnd = 0;
    std::string_view m_peeked;
    int m_depth = 0;
    // Which of "time", "beat" and "beatfract" the tree reads (bits by Cell), so
    // that evaluation only updates those.
    unsigned m_usedCells = 0;
    unsigned m_parsedCells = 0;
    // The text and tree held, and the tree being compiled.
    ReadCharge m_charge;
    int64_t m_heldBytes = 0;
    int64_t m_buildingBytes = 0;
};

CORE_CREATOR(SEL);

} // namespace Core
