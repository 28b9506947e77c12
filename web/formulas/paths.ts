// Dotted property paths over nodes, records, lists and texts, shared by the formula pass and scripts.
import { FormulaError } from './errors';
import { isRecord } from './values';

/** The fields of a node as this module needs them; the document's own node type is wider. */
export interface NodeLike {
  id: string;
  text?: string;
  children: NodeLike[];
  [field: string]: unknown;
}

/** Node id to (property path to value): formula results laid over the stored node fields. */
export type ResultMap = Record<string, Record<string, unknown>>;

// Segments that would reach the engine's object machinery instead of data.
const forbiddenSegments = new Set(['__proto__', 'constructor', 'prototype']);

/** How far past its end a list may be extended by one write. */
export const maxListExtension = 1000;

const indexPattern = /^(?:0|[1-9][0-9]*)$/;

/** A map keyed by document text: it has no prototype, so no key reaches Object.prototype. */
export function emptyMap<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}

function ownField(holder: object, key: string): unknown {
  return Object.hasOwn(holder, key) ? (holder as Record<string, unknown>)[key] : undefined;
}

function step(current: unknown, segment: string): unknown {
  if (forbiddenSegments.has(segment)) return undefined;
  if (typeof current === 'string') {
    if (segment === 'length') return current.length;
    return indexPattern.test(segment) && Number(segment) < current.length ? current[Number(segment)] : undefined;
  }
  if (Array.isArray(current)) {
    if (segment === 'length') return current.length;
    return indexPattern.test(segment) ? current[Number(segment)] : undefined;
  }
  if (typeof current === 'object' && current !== null) return ownField(current, segment);
  return undefined;
}

export function getByPath(value: unknown, path: string): unknown {
  // One segment is the common case (roll-ups read "progress" of every child): no split.
  if (!path.includes('.')) return value === null || value === undefined ? undefined : step(value, path);
  let current = value;
  for (const segment of path.split('.')) {
    if (current === null || current === undefined) return undefined;
    current = step(current, segment);
  }
  return current;
}

function setOwn(holder: Record<string, unknown>, key: string, value: unknown): void {
  holder[key] = value;
}

/**
 * A write that the path rules refuse on their own (a segment that reaches object machinery, a list
 * position too far past the end): the formula pass skips just that write, a script reports it.
 */
export class RefusedWrite extends FormulaError {}

function refuseWrite(path: string): never {
  throw new RefusedWrite(`Cannot write '${path}'`);
}

function failWrite(path: string): never {
  throw new FormulaError(`Cannot write '${path}'`);
}

/**
 * The holder to step into, as a fresh record or list: the target may be a copy that still shares its
 * nested records with a published tree, so nothing below the target is written in place. A missing
 * holder becomes an empty record; a text, number or boolean is returned as it is (the walk then fails).
 */
function ownHolder(field: unknown): unknown {
  if (field === null || field === undefined) return {};
  if (Array.isArray(field)) return field.slice();
  return typeof field === 'object' ? { ...field } : field;
}

/**
 * Writes `value` at `path` inside `target`, creating empty records for missing holders on the way and
 * copying every record and list it steps into (the target itself is written in place). Fails (throws) on
 * a walk through a text, number or boolean, and refuses (throws `RefusedWrite`, before anything is
 * written) the segments that reach object machinery and a list position more than `maxListExtension`
 * past the list's end.
 */
export function setByPath(target: unknown, path: string, value: unknown): void {
  const segments = path.split('.');
  if (segments.some((segment) => forbiddenSegments.has(segment))) refuseWrite(path);
  let holder = target;
  for (let i = 0; i < segments.length; i++) {
    const segment = segments[i];
    const last = i === segments.length - 1;
    if (holder === null || holder === undefined || typeof holder !== 'object') failWrite(path);
    if (Array.isArray(holder)) {
      if (!indexPattern.test(segment)) return; // a list takes only item positions
      const index = Number(segment);
      if (index - holder.length > maxListExtension) refuseWrite(path);
      while (holder.length < index) holder.push(null);
      if (last) {
        holder[index] = value;
        return;
      }
      holder[index] = ownHolder(holder[index]);
      holder = holder[index];
      continue;
    }
    const record = holder as Record<string, unknown>;
    if (last) {
      setOwn(record, segment, value);
      return;
    }
    setOwn(record, segment, ownHolder(ownField(record, segment)));
    holder = record[segment];
  }
}

export function getNodeProp(node: NodeLike, path: string, results: ResultMap): unknown {
  const entry = Object.hasOwn(results, node.id) ? results[node.id] : undefined;
  if (entry && Object.hasOwn(entry, path)) return entry[path];
  return getByPath(node, path);
}

/** The descendants of a node in pre-order, collapsed ones included; with `keep`, only those it accepts. */
export function getDescendants<T extends NodeLike>(node: T, keep?: (n: T) => boolean): T[] {
  // Iterative pre-order, so a very deep branch cannot exhaust the stack.
  const out: T[] = [];
  const stack: T[] = [];
  const pushChildren = (n: T) => {
    const children = (Array.isArray(n.children) ? n.children : []) as T[];
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  };
  pushChildren(node);
  while (stack.length > 0) {
    const next = stack.pop()!;
    if (!keep || keep(next)) out.push(next);
    pushChildren(next);
  }
  return out;
}

const markupCharacters = /[*_~`#[\]()>!]/g;
const hasMarkup = /[*_~`#[\]()>!]/;

export function plainNodeText(text: string | null | undefined): string {
  if (!text) return '';
  return (hasMarkup.test(text) ? text.replace(markupCharacters, '') : text).trim();
}

// ---- The node write limit -------------------------------------------------------------------------------

/**
 * Turns a value into plain data that may live inside a node: a node becomes its id, lists and records are
 * copied (so nothing written shares a record with the tree it came from or with fetched data).
 */
export function plainData(value: unknown, isNode: (v: unknown) => boolean): unknown {
  if (typeof value !== 'object' || value === null) return value;
  if (isNode(value)) return (value as NodeLike).id;
  if (Array.isArray(value)) return value.map((item) => plainData(item, isNode));
  const copy: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    if (forbiddenSegments.has(key)) continue;
    copy[key] = plainData((value as Record<string, unknown>)[key], isNode);
  }
  return copy;
}

/** Structural node test for values that reach a write without their tree: an id and a list of children. */
export function looksLikeNode(value: unknown): boolean {
  return isRecord(value) && typeof value.id === 'string' && Array.isArray(value.children);
}

type FieldKind = 'text' | 'list' | 'record' | 'record-or-null' | 'number-or-null' | 'boolean';

const typedFields: Record<string, FieldKind> = {
  text: 'text',
  notes: 'text',
  imageUrl: 'text',
  type: 'text',
  markers: 'list',
  actions: 'list',
  style: 'record',
  formulas: 'record',
  vars: 'record',
  size: 'record-or-null',
  progress: 'number-or-null',
  collapsed: 'boolean',
  progressLabel: 'boolean',
};

const isSize = (value: unknown): boolean =>
  isRecord(value) && Number.isFinite(value.width) && Number.isFinite(value.height);

function fitsKind(kind: FieldKind, value: unknown): boolean {
  switch (kind) {
    case 'text':
      return typeof value === 'string';
    case 'list':
      return Array.isArray(value);
    case 'record':
      return isRecord(value);
    case 'record-or-null':
      return value === null || isSize(value);
    case 'number-or-null':
      return value === null || typeof value === 'number';
    case 'boolean':
      return typeof value === 'boolean';
  }
}

/** Whether the node write limit admits writing `value` (already plain data) at `path` of `node`. */
function writeAllowed(node: NodeLike, path: string, value: unknown): boolean {
  const segments = path.split('.');
  const field = segments[0];
  if (field === 'id' || field === 'children') return false;
  const kind = Object.hasOwn(typedFields, field) ? typedFields[field] : undefined;
  if (!kind) return true;
  if (segments.length === 1) {
    if (!fitsKind(kind, value)) return false;
    if (field === 'markers') return (value as unknown[]).every((item) => typeof item === 'string');
    if (field === 'actions') return (value as unknown[]).every(isRecord);
    return true;
  }
  const current = ownField(node, field);
  switch (kind) {
    case 'list': {
      // Marker items are texts; an action is a record whose own fields may change. A write may append
      // one item but never leave a hole before it.
      if (!Array.isArray(current) || !indexPattern.test(segments[1])) return false;
      const index = Number(segments[1]);
      if (field === 'markers') return segments.length === 2 && typeof value === 'string' && index <= current.length;
      return segments.length > 2 ? index < current.length : isRecord(value) && index <= current.length;
    }
    case 'record':
      if (field === 'formulas') return segments.length === 2 && typeof value === 'string';
      return true;
    case 'record-or-null':
      // Only `size` has this kind: it is null or holds both numbers, so one of them alone changes only
      // an existing size.
      return segments.length === 2 && (segments[1] === 'width' || segments[1] === 'height')
        && Number.isFinite(value) && isSize(current);
    default:
      // Below a stored text, number or boolean the walk fails in setByPath; an absent one would
      // otherwise be replaced by a new record.
      return current !== null && current !== undefined;
  }
}

/**
 * `setByPath` on a node under the node write limit: never changes `id` or `children`, never gives a typed
 * field a value of another kind, and stores plain data only (a node value is stored as its id). A write
 * the limit forbids is skipped and reports false; a write through a text, number or boolean fails.
 */
export function setNodeByPath(node: NodeLike, path: string, value: unknown, isNode = looksLikeNode): boolean {
  const plain = plainData(value, isNode);
  if (!writeAllowed(node, path, plain)) return false;
  setByPath(node, path, plain);
  return true;
}
