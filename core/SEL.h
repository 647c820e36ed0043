#pragma once

#include <array>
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
// The grammar and its quirks (no unary minus, right-grouped operators, trailing
// text ignored) are what stored tracks are written against.
class SEL : public Function {
public:
    // Deepest nesting of grammar levels a text may reach (each parenthesis costs
    // three, each chained operator one), so that parsing, evaluating and deleting
    // a tree never exhausts the stack.
    static constexpr int kMaxDepth = 600;

    // Tree nodes. A node's flag means "constant" for a number or an identifier
    // cell and "folded" (value cached) for every other node.
    struct AST {
        virtual ~AST() = default;
        virtual float evaluate() const = 0;
        virtual bool isConstant() const { return flag; }
        // Caches the values of the constant parts of the subtree.
        virtual void fold() {}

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
    };

    // An operand held by a node. Numbers and identifiers are read straight from
    // their value (a number's own, an identifier's cell) instead of through a
    // call: they never consult a flag, so the result is the same.
    struct Operand {
        std::unique_ptr<AST> node;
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
    AST* getTree() { return m_tree.node.get(); }

    // What the text and the tree hold in the content total.
    int64_t chargedBytes() const { return m_charge.bytes(); }

    // The tokenizer and the grammar levels, over the source at the read
    // position. Tokens are views of the source.
    std::string_view nextToken();
    std::string_view peekToken();
    bool peekIs(std::string_view token);
    void expect(std::string_view token);
    std::unique_ptr<AST> parseExpression();
    std::unique_ptr<AST> parseTerm();
    std::unique_ptr<AST> parseAtom();

private:
    enum Cell { Time, Beat, BeatFract, Pi, E, Zero, CellCount };

    class DepthGuard;
    // Compiles text, of which charged bytes are held in the charge already.
    void compile(std::string text, int64_t charged);
    // A new tree node, charged before it is made.
    template <class T, class... Args> std::unique_ptr<T> make(Args&&... args);
    Operand operand(std::unique_ptr<AST> node) const;
    const Constant* findCell(std::string_view name);

    std::array<Constant, CellCount> m_cells;
    std::string m_source;
    Operand m_tree;
    size_t m_position = 0;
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
