import { describe, expect, it } from 'vitest';
import { astCache, astCacheLimit, maxFormulaDepth, parseFormula, parseFormulaCached, type AstNode } from './parser';
import { evaluateAllFormulas, extractReferences } from './pass';
import { evalIn, n } from '../../tests/support/testTree';
import { tokenizeFormula } from './tokenizer';

/** A compact, fully parenthesised rendering of a tree, to compare grouping. */
function show(t: AstNode): string {
  switch (t.type) {
    case 'Ternary':
      return `(${show(t.condition)} ? ${show(t.consequent)} : ${show(t.alternate)})`;
    case 'BinaryOp':
      return `(${show(t.left)} ${t.op} ${show(t.right)})`;
    case 'UnaryOp':
      return `(${t.op}${show(t.operand)})`;
    case 'PropertyAccess':
      return `${show(t.object)}.${t.property}`;
    case 'FunctionCall':
      return `${t.name}(${t.args.map(show).join(', ')})`;
    case 'NumberLiteral':
      return String(t.value);
    case 'StringLiteral':
      return JSON.stringify(t.value);
    case 'BooleanLiteral':
      return String(t.value);
    case 'NodeRef':
      return t.isId ? `{#${t.name}}` : `{${t.name}}`;
    case 'SelfRef':
      return 'SELF';
    case 'ParentRef':
      return 'PARENT';
    case 'RootRef':
      return 'ROOT';
    case 'Identifier':
      return t.name;
  }
}

const failure = (text: string): string => {
  try {
    parseFormula(text);
  } catch (err) {
    return (err as Error).message;
  }
  return 'parsed';
};

describe('tokenizeFormula', () => {
  it('gives kinds, values and positions, ending with one EOF', () => {
    expect(tokenizeFormula(" {  Task }.progress >= 1.5 && 'a\\'b' ")).toEqual([
      { type: 'NODE_REF', value: 'Task', pos: 1 },
      { type: 'DOT', value: '.', pos: 10 },
      { type: 'IDENT', value: 'progress', pos: 11 },
      { type: 'OP', value: '>=', pos: 20 },
      { type: 'NUMBER', value: 1.5, pos: 23 },
      { type: 'OP', value: '&&', pos: 27 },
      { type: 'STRING', value: "a'b", pos: 30 },
      { type: 'EOF', value: null, pos: 37 },
    ]);
  });

  it.each([
    ['1.2.3', 1.2],
    ['12.', 12],
    ['.5', 0.5],
    ['007', 7],
    ['1..2', 1],
  ])('reads the number %s as %s', (text, value) => {
    expect(tokenizeFormula(text)[0]).toEqual({ type: 'NUMBER', value, pos: 0 });
  });

  it.each([
    ["'it\\'s'", "it's"],
    ["'\\q'", 'q'],
    ['"a\\nb\\tc\\rd"', 'a\nb\tc\rd'],
    ['"say \\"hi\\" \'x\'"', 'say "hi" \'x\''],
    ["'back\\\\slash'", 'back\\slash'],
    ["'line\\\nbreak'", 'line\\\nbreak'],
    ['{ a {b }', 'a {b'],
    ['{}', ''],
  ])('decodes %s', (text, value) => {
    expect(tokenizeFormula(text)[0].value).toBe(value);
  });

  it('skips only space, tab, line feed and carriage return', () => {
    expect(tokenizeFormula(' \t\n\r1')[0].pos).toBe(4);
    expect(() => tokenizeFormula('\u00a01')).toThrow("Unexpected character '\u00a0' at position 0");
  });

  it('reads three equals signs as == then an unexpected =', () => {
    expect(() => tokenizeFormula('a === b')).toThrow("Unexpected character '=' at position 4");
  });
});

describe('parseFormula messages', () => {
  it.each([
    ['=', "Unexpected token 'null' at position 0"],
    ['', "Unexpected token 'null' at position 0"],
    ['==1', "Unexpected character '=' at position 0"],
    ['=1 +', "Unexpected token 'null' at position 3"],
    ['1 2', "Unexpected token '2' at position 2"],
    ['+1', "Unexpected token '+' at position 0"],
    ['(1', "Expected RPAREN at position 2, got 'null'"],
    ['x ? 1', "Expected COLON at position 5, got 'null'"],
    ['SELF.', "Expected IDENT at position 5, got 'null'"],
    ['SELF.5', "Unexpected token '0.5' at position 4"],
    ['SELF.(1)', "Expected IDENT at position 5, got '('"],
    ['IF(a,)', "Unexpected token ')' at position 5"],
    ['SELF(1)', "Unexpected token '(' at position 4"],
    ['true(1)', "Unexpected token '(' at position 4"],
    ['x.5', "Unexpected token '0.5' at position 1"],
    ['12px', "Unexpected token 'px' at position 2"],
    ['1e5', "Unexpected token 'e5' at position 1"],
    ['{a}{b}', "Unexpected token 'b' at position 3"],
    ['a = b', "Unexpected character '=' at position 2"],
    ['a | b', "Unexpected character '|' at position 2"],
    ["'ab\\", 'Unterminated string at position 0'],
    ['1 + "abc', 'Unterminated string at position 4'],
    ['1 + {abc', 'Unclosed node reference at position 4'],
    ['f(x)(y)', "Unexpected token '(' at position 4"],
    ['SELF.text(1)', "Unexpected token '(' at position 9"],
    ['f(1, 2', "Expected RPAREN at position 6, got 'null'"],
    ['(1 "x"', "Expected RPAREN at position 3, got 'x'"],
    ['é', "Unexpected character 'é' at position 0"],
    ['=1 + 2 2', "Unexpected token '2' at position 6"],
  ])('%s fails with %s', (text, message) => {
    expect(failure(text)).toBe(message);
  });
});

describe('parseFormula grouping', () => {
  it.each([
    ['1.2.3', '1.2'],
    ['{ Task }', '{Task}'],
    ['{#a1}', '{#a1}'],
    ['{ # a1 }', '{# a1}'],
    ['a & b + c', '((a & b) + c)'],
    ['a + b & c', '((a + b) & c)'],
    ['!a == b', '((!a) == b)'],
    ['-a.b', '(-a.b)'],
    ['-2^2', '(-(2 ^ 2))'],
    ['2^3^2', '(2 ^ (3 ^ 2))'],
    ['2^-1', '(2 ^ (-1))'],
    ['!-!x', '(!(-(!x)))'],
    ['a ? b : c ? d : e', '(a ? b : (c ? d : e))'],
    ['a ? b ? c : d : e', '(a ? (b ? c : d) : e)'],
    ['a < b < c', '((a < b) < c)'],
    ['a - b - c', '((a - b) - c)'],
    ['a / b * c % d', '(((a / b) * c) % d)'],
    ['a || b && c', '(a || (b && c))'],
    ['a == b != c', '((a == b) != c)'],
    ['1 + 2 * 3', '(1 + (2 * 3))'],
    ['(1 + 2) * 3', '((1 + 2) * 3)'],
    ['sum(1, 2)', 'sum(1, 2)'],
    ['NOW()', 'NOW()'],
    ["FIND('Task').progress", 'FIND("Task").progress'],
    ['{A}.style.backgroundColor', '{A}.style.backgroundColor'],
    ['self + Self + root + PI + null', '((((self + Self) + root) + PI) + null)'],
    ['SELF.progress + PARENT.progress + ROOT.text', '((SELF.progress + PARENT.progress) + ROOT.text)'],
    ['=\t1\n', '1'],
  ])('%s groups as %s', (text, shown) => {
    expect(show(parseFormula(text))).toBe(shown);
  });

  it('keeps the record shapes of the tree kinds', () => {
    expect(parseFormula('=IF(true, "x", {#n})')).toEqual({
      type: 'FunctionCall',
      name: 'IF',
      args: [
        { type: 'BooleanLiteral', value: true },
        { type: 'StringLiteral', value: 'x' },
        { type: 'NodeRef', name: 'n', isId: true },
      ],
    });
    expect(parseFormula('{}')).toEqual({ type: 'NodeRef', name: '', isId: false });
  });

  it('fails with a message instead of exhausting the stack on deep nesting', () => {
    const deep = '('.repeat(5000) + '1' + ')'.repeat(5000);
    expect(failure(deep)).toMatch(/^Formula nested too deeply at position \d+$/);
    expect(failure('!'.repeat(5000) + 'x')).toMatch(/nested too deeply/);
    expect(failure('2' + '^2'.repeat(5000))).toMatch(/nested too deeply/);
    // Chains nested in parentheses count each level.
    expect(failure('('.repeat(maxFormulaDepth) + '1' + '+1)'.repeat(maxFormulaDepth))).toMatch(/nested too deeply/);
    // Ordinary depth parses.
    const ok = '('.repeat(maxFormulaDepth - 5) + '1' + ')'.repeat(maxFormulaDepth - 5);
    expect(show(parseFormula(ok))).toBe('1');
  });
});

describe('long chains of one operator level', () => {
  it.each([
    ['300 texts joined by &', "'a'" + " & 'a'".repeat(299), 'a'.repeat(300)],
    ['300 numbers joined by +', '1' + ' + 1'.repeat(299), 300],
    ['5,000 terms mixing + and -', '1' + ' + 2 - 1'.repeat(2500), 2501],
    ['300 products added up', '2 * 3' + ' + 2 * 3'.repeat(299), 1800],
    ['300 conditions joined by &&', 'true' + ' && true'.repeat(299), true],
  ])('%s parse and evaluate', (_name, text, value) => {
    expect(evalIn(n('r', 'R'), '=' + text)).toBe(value);
  });

  it('reads the references of a long chain in order', () => {
    const text = Array.from({ length: 3000 }, (_, i) => `{#n${i}}.progress`).join(' + ');
    const refs = extractReferences(parseFormula(text), 'self');
    expect(refs).toHaveLength(3000);
    expect(refs[0]).toEqual({ nodeId: 'n0', prop: 'progress' });
    expect(refs[2999]).toEqual({ nodeId: 'n2999', prop: 'progress' });
  });
});

describe('parseFormulaCached', () => {
  it('returns the same tree for the same text, keyed by exact text', () => {
    const a = parseFormulaCached('=1+1');
    expect(parseFormulaCached('=1+1')).toBe(a);
    expect(parseFormulaCached('= 1+1')).not.toBe(a);
  });

  it('stores nothing for a text that fails', () => {
    const before = astCache.size;
    expect(() => parseFormulaCached('=1 +')).toThrow("Unexpected token 'null' at position 3");
    expect(astCache.has('=1 +')).toBe(false);
    expect(astCache.size).toBe(before);
  });

  it('evicts the oldest insertion on the 2,001st text, even when it was just read', () => {
    astCache.clear();
    const first = parseFormulaCached('=0');
    for (let i = 1; i < astCacheLimit; i++) parseFormulaCached(`=${i}`);
    expect(astCache.size).toBe(astCacheLimit);
    expect(parseFormulaCached('=0')).toBe(first); // a hit does not refresh the entry
    parseFormulaCached('=extra');
    expect(astCache.size).toBe(astCacheLimit);
    expect(astCache.has('=0')).toBe(false);
    expect(astCache.has('=1')).toBe(true);
    expect(parseFormulaCached('=0')).not.toBe(first);
  });

  it.each(['__proto__', 'constructor', 'toString', 'hasOwnProperty', 'plain'])(
    'a formula text %j parses, is cached and evaluates like any other name',
    (name) => {
      const tree = parseFormulaCached(name);
      expect(tree).toEqual({ type: 'Identifier', name });
      expect(parseFormulaCached(name)).toBe(tree);
      const pass = evaluateAllFormulas(n('r', 'R', { formulas: { a: name, b: `=${name} & '!'` } }));
      expect(pass.errors).toEqual({});
      expect(pass.results.r).toEqual({ a: undefined, b: '!' });
    },
  );
});
