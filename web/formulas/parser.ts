import { FormulaError } from './errors';
import { tokenizeFormula, TokenType, type Token } from './tokenizer';
import { toText } from './values';

export type AstNode =
  | { type: 'Ternary'; condition: AstNode; consequent: AstNode; alternate: AstNode }
  | { type: 'BinaryOp'; op: string; left: AstNode; right: AstNode }
  | { type: 'UnaryOp'; op: '!' | '-'; operand: AstNode }
  | { type: 'PropertyAccess'; object: AstNode; property: string }
  | { type: 'FunctionCall'; name: string; args: AstNode[] }
  | { type: 'NumberLiteral'; value: number }
  | { type: 'StringLiteral'; value: string }
  | { type: 'BooleanLiteral'; value: boolean }
  | { type: 'NodeRef'; name: string; isId: boolean }
  | { type: 'SelfRef' }
  | { type: 'ParentRef' }
  | { type: 'RootRef' }
  | { type: 'Identifier'; name: string };

/**
 * How deep a formula may nest (parentheses, prefix operators, calls, conditionals, property accesses).
 * Deeper text fails with a message instead of exhausting the stack of the parser or of the evaluator that
 * walks the tree. A chain of operators of one level ("a & b & c ...") counts as one level however long it
 * is: the parser reads it in a loop and the evaluator and the reference walk fold it without recursion.
 */
export const maxFormulaDepth = 200;

function tokenText(token: Token): string {
  if (token.type === TokenType.EOF) return 'null';
  return typeof token.value === 'number' ? toText(token.value) : String(token.value);
}

class Parser {
  private index = 0;
  private nesting = 0;
  // Depth of every tree built so far, so that left-grouped chains are bounded too.
  private readonly depths = new WeakMap<AstNode, number>();

  constructor(private readonly tokens: Token[]) {}

  parse(): AstNode {
    const tree = this.expression();
    const rest = this.peek();
    if (rest.type !== TokenType.EOF) this.unexpected(rest);
    return tree;
  }

  private peek(): Token {
    return this.tokens[this.index];
  }

  private next(): Token {
    const token = this.tokens[this.index];
    if (token.type !== TokenType.EOF) this.index++;
    return token;
  }

  private isOp(...ops: string[]): boolean {
    const t = this.peek();
    return t.type === TokenType.OP && ops.includes(t.value as string);
  }

  private expect(kind: TokenType): Token {
    const token = this.next();
    if (token.type !== kind) {
      throw new FormulaError(`Expected ${kind} at position ${token.pos}, got '${tokenText(token)}'`);
    }
    return token;
  }

  private unexpected(token: Token): never {
    throw new FormulaError(`Unexpected token '${tokenText(token)}' at position ${token.pos}`);
  }

  private enter(): void {
    if (++this.nesting > maxFormulaDepth) this.tooDeep();
  }

  private tooDeep(): never {
    throw new FormulaError(`Formula nested too deeply at position ${this.peek().pos}`);
  }

  private make(node: AstNode, ...parts: AstNode[]): AstNode {
    let depth = 0;
    for (const part of parts) depth = Math.max(depth, this.depths.get(part) ?? 1);
    if (depth + 1 > maxFormulaDepth) this.tooDeep();
    this.depths.set(node, depth + 1);
    return node;
  }

  private expression(): AstNode {
    this.enter();
    const condition = this.or();
    let result = condition;
    if (this.peek().type === TokenType.QUESTION) {
      this.next();
      const consequent = this.expression();
      this.expect(TokenType.COLON);
      const alternate = this.expression();
      result = this.make({ type: 'Ternary', condition, consequent, alternate }, condition, consequent, alternate);
    }
    this.nesting--;
    return result;
  }

  private binaryLevel(ops: string[], operand: () => AstNode): AstNode {
    let left = operand();
    let operands = this.depths.get(left) ?? 1;
    while (this.isOp(...ops)) {
      const op = this.next().value as string;
      const right = operand();
      operands = Math.max(operands, this.depths.get(right) ?? 1);
      if (operands + 1 > maxFormulaDepth) this.tooDeep();
      left = { type: 'BinaryOp', op, left, right };
      this.depths.set(left, operands + 1);
    }
    return left;
  }

  private or(): AstNode {
    return this.binaryLevel(['||'], () => this.and());
  }
  private and(): AstNode {
    return this.binaryLevel(['&&'], () => this.equality());
  }
  private equality(): AstNode {
    return this.binaryLevel(['==', '!='], () => this.comparison());
  }
  private comparison(): AstNode {
    return this.binaryLevel(['<', '>', '<=', '>='], () => this.additive());
  }
  private additive(): AstNode {
    return this.binaryLevel(['+', '-', '&'], () => this.multiplicative());
  }
  private multiplicative(): AstNode {
    return this.binaryLevel(['*', '/', '%'], () => this.prefix());
  }

  private prefix(): AstNode {
    if (this.isOp('!', '-')) {
      const op = this.next().value as '!' | '-';
      this.enter();
      const operand = this.prefix();
      this.nesting--;
      return this.make({ type: 'UnaryOp', op, operand }, operand);
    }
    return this.power();
  }

  private power(): AstNode {
    const base = this.postfix();
    if (!this.isOp('^')) return base;
    this.next();
    this.enter();
    const exponent = this.prefix();
    this.nesting--;
    return this.make({ type: 'BinaryOp', op: '^', left: base, right: exponent }, base, exponent);
  }

  private postfix(): AstNode {
    let node = this.primary();
    for (;;) {
      const t = this.peek();
      if (t.type === TokenType.DOT) {
        this.next();
        const property = this.expect(TokenType.IDENT).value as string;
        node = this.make({ type: 'PropertyAccess', object: node, property }, node);
      } else if (t.type === TokenType.LPAREN && node.type === 'Identifier') {
        this.next();
        const args: AstNode[] = [];
        if (this.peek().type === TokenType.RPAREN) {
          this.next();
        } else {
          for (;;) {
            args.push(this.expression());
            if (this.peek().type !== TokenType.COMMA) break;
            this.next();
          }
          this.expect(TokenType.RPAREN);
        }
        node = this.make({ type: 'FunctionCall', name: node.name, args }, ...args);
      } else {
        return node;
      }
    }
  }

  private primary(): AstNode {
    const t = this.next();
    switch (t.type) {
      case TokenType.NUMBER:
        return { type: 'NumberLiteral', value: t.value as number };
      case TokenType.STRING:
        return { type: 'StringLiteral', value: t.value as string };
      case TokenType.NODE_REF: {
        const value = t.value as string;
        return value.startsWith('#')
          ? { type: 'NodeRef', name: value.slice(1), isId: true }
          : { type: 'NodeRef', name: value, isId: false };
      }
      case TokenType.IDENT: {
        const name = t.value as string;
        if (name === 'true' || name === 'false') return { type: 'BooleanLiteral', value: name === 'true' };
        if (name === 'SELF') return { type: 'SelfRef' };
        if (name === 'PARENT') return { type: 'ParentRef' };
        if (name === 'ROOT') return { type: 'RootRef' };
        return { type: 'Identifier', name };
      }
      case TokenType.LPAREN: {
        const inner = this.expression();
        this.expect(TokenType.RPAREN);
        return inner;
      }
      default:
        return this.unexpected(t);
    }
  }
}

export function parseFormula(text: string): AstNode {
  const body = text.startsWith('=') ? text.slice(1) : text;
  return new Parser(tokenizeFormula(body)).parse();
}

export const astCacheLimit = 2000;

/** Parsed formulas of the whole page, by exact text, oldest insertion first. */
export const astCache = new Map<string, AstNode>();

export function parseFormulaCached(text: string): AstNode {
  const hit = astCache.get(text);
  if (hit) return hit;
  const tree = parseFormula(text);
  astCache.set(text, tree);
  if (astCache.size > astCacheLimit) {
    const oldest = astCache.keys().next().value as string;
    astCache.delete(oldest);
  }
  return tree;
}
