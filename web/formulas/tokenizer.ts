import { FormulaError } from './errors';
import { trimWhiteSpace } from './values';

export const TokenType = {
  NUMBER: 'NUMBER',
  STRING: 'STRING',
  IDENT: 'IDENT',
  NODE_REF: 'NODE_REF',
  DOT: 'DOT',
  LPAREN: 'LPAREN',
  RPAREN: 'RPAREN',
  COMMA: 'COMMA',
  QUESTION: 'QUESTION',
  COLON: 'COLON',
  OP: 'OP',
  EOF: 'EOF',
} as const;
export type TokenType = (typeof TokenType)[keyof typeof TokenType];

export interface Token {
  type: TokenType;
  value: number | string | null;
  pos: number;
}

export const twoCharOperators: ReadonlySet<string> = new Set(['==', '!=', '>=', '<=', '&&', '||']);

const singleCharOperators = new Set(['+', '-', '*', '/', '%', '^', '<', '>', '&', '!']);

const punctuation: Record<string, TokenType> = {
  '.': TokenType.DOT,
  '(': TokenType.LPAREN,
  ')': TokenType.RPAREN,
  ',': TokenType.COMMA,
  '?': TokenType.QUESTION,
  ':': TokenType.COLON,
};

const isDigit = (c: string | undefined): boolean => c !== undefined && c >= '0' && c <= '9';
const isIdentStart = (c: string): boolean => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c === '_';
const isIdentPart = (c: string | undefined): boolean => c !== undefined && (isIdentStart(c) || isDigit(c));

/** Decode the raw characters between a string's quotes. */
function decodeEscapes(raw: string): string {
  let out = '';
  for (let i = 0; i < raw.length; i++) {
    const c = raw[i];
    if (c !== '\\' || i + 1 >= raw.length) {
      out += c;
      continue;
    }
    const next = raw[i + 1];
    if (next === '\n' || next === '\r') {
      // A backslash before a line break stays, together with the break.
      out += c + next;
    } else if (next === 'n') out += '\n';
    else if (next === 't') out += '\t';
    else if (next === 'r') out += '\r';
    else out += next;
    i++;
  }
  return out;
}

/** The value of a run of digits and points: its longest leading part with at most one point. */
function numberValue(run: string): number {
  const second = run.indexOf('.', run.indexOf('.') + 1);
  const head = second < 0 ? run : run.slice(0, second);
  return Number(head.endsWith('.') ? head.slice(0, -1) : head);
}

export function tokenizeFormula(text: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === ' ' || c === '\t' || c === '\n' || c === '\r') {
      i++;
      continue;
    }
    if (c === '{') {
      const end = text.indexOf('}', i + 1);
      if (end < 0) throw new FormulaError(`Unclosed node reference at position ${i}`);
      tokens.push({ type: TokenType.NODE_REF, value: trimWhiteSpace(text.slice(i + 1, end)), pos: i });
      i = end + 1;
      continue;
    }
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < text.length && text[j] !== c) j += text[j] === '\\' ? 2 : 1;
      if (j >= text.length) throw new FormulaError(`Unterminated string at position ${i}`);
      tokens.push({ type: TokenType.STRING, value: decodeEscapes(text.slice(i + 1, j)), pos: i });
      i = j + 1;
      continue;
    }
    if (isDigit(c) || (c === '.' && isDigit(text[i + 1]))) {
      let j = i;
      while (j < text.length && (isDigit(text[j]) || text[j] === '.')) j++;
      tokens.push({ type: TokenType.NUMBER, value: numberValue(text.slice(i, j)), pos: i });
      i = j;
      continue;
    }
    if (isIdentStart(c)) {
      let j = i + 1;
      while (isIdentPart(text[j])) j++;
      tokens.push({ type: TokenType.IDENT, value: text.slice(i, j), pos: i });
      i = j;
      continue;
    }
    const punct = Object.hasOwn(punctuation, c) ? punctuation[c] : undefined;
    if (punct) {
      tokens.push({ type: punct, value: c, pos: i });
      i++;
      continue;
    }
    const pair = text.slice(i, i + 2);
    if (pair.length === 2 && twoCharOperators.has(pair)) {
      tokens.push({ type: TokenType.OP, value: pair, pos: i });
      i += 2;
      continue;
    }
    if (singleCharOperators.has(c)) {
      tokens.push({ type: TokenType.OP, value: c, pos: i });
      i++;
      continue;
    }
    throw new FormulaError(`Unexpected character '${c}' at position ${i}`);
  }
  tokens.push({ type: TokenType.EOF, value: null, pos: text.length });
  return tokens;
}
