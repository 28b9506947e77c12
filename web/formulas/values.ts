// The value model of formulas and its conversions.
//
// Values are plain JavaScript values: number, string (text), boolean, null, undefined, arrays (lists) and
// objects (nodes and records). Nodes are the tree's own records; only the evaluator, which knows the tree,
// tells a node from a record. The conversions never call methods of the values, so records without a
// prototype and records holding keys such as "toString" convert like any other.

export type FormulaValue = unknown;

// The white space of trimming and of to-number: the same set as the engine's own String.prototype.trim.
export function trimWhiteSpace(text: string): string {
  return text.trim();
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function truthy(value: unknown): boolean {
  if (value === false || value === null || value === undefined || value === '') return false;
  if (typeof value === 'number') return value !== 0 && !Number.isNaN(value);
  return true;
}

export function toNumber(value: unknown): number {
  switch (typeof value) {
    case 'number':
      return value;
    case 'boolean':
      return value ? 1 : 0;
    case 'string':
      // Number() reads exactly the forms this language accepts: trimmed decimal literals with optional
      // exponent, signed Infinity, 0x/0o/0b integers, the empty text as 0.
      return Number(value);
    case 'undefined':
      return NaN;
    default:
      if (value === null) return 0;
      if (Array.isArray(value)) return Number(toText(value));
      return NaN;
  }
}

export function numericValue(value: unknown): number {
  const n = toNumber(value);
  return Number.isNaN(n) ? 0 : n;
}

export function toText(value: unknown): string {
  switch (typeof value) {
    case 'string':
      return value;
    case 'number':
      return String(value);
    case 'boolean':
      return value ? 'true' : 'false';
    case 'undefined':
      return 'undefined';
    default:
      if (value === null) return 'null';
      if (Array.isArray(value)) return listText(value);
      return '[object Object]';
  }
}

function listText(list: unknown[]): string {
  let out = '';
  for (let i = 0; i < list.length; i++) {
    if (i > 0) out += ',';
    const item = list[i];
    if (item !== null && item !== undefined) out += toText(item);
  }
  return out;
}

export function textValue(value: unknown): string {
  return value === null || value === undefined ? '' : toText(value);
}

const isObjectLike = (v: unknown): boolean => typeof v === 'object' && v !== null;

export function looseEquals(a: unknown, b: unknown): boolean {
  if (a === null || a === undefined) return b === null || b === undefined;
  if (b === null || b === undefined) return false;
  const ta = typeof a;
  const tb = typeof b;
  if (ta === tb) return a === b; // NaN === NaN is false, objects by identity
  if (ta === 'boolean') return looseEquals(a ? 1 : 0, b);
  if (tb === 'boolean') return looseEquals(a, b ? 1 : 0);
  if (ta === 'number' && tb === 'string') return a === toNumber(b);
  if (ta === 'string' && tb === 'number') return toNumber(a) === b;
  if (isObjectLike(a) && (tb === 'number' || tb === 'string')) return looseEquals(toText(a), b);
  if (isObjectLike(b) && (ta === 'number' || ta === 'string')) return looseEquals(a, toText(b));
  return false;
}
