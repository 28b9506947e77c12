// The action-script interpreter: runs one node's step list for the given tree and returns the changed
// tree (its own copies of the nodes it changed, every other node shared) with the run's animations,
// notification texts and messages. It never writes the given tree and never touches a store.
// Values beginning with "=" are formulas, parsed and evaluated by the formula engine; nothing here uses
// eval or builds functions from text. Only LimitError ends a run early; every other failure becomes a
// message in `errors` and the run goes on.
import type { MindMapNode } from '../document/records';
import { copyNode } from '../document/tree';
import { errorMessage } from '../formulas/errors';
import { createEvaluator, type EvaluationContext } from '../formulas/evaluator';
import { buildNodeMaps } from '../formulas/pass';
import { parseFormula } from '../formulas/parser';
import { emptyMap, getByPath, plainNodeText, setNodeByPath, type NodeLike } from '../formulas/paths';
import { isRecord, toNumber, toText, truthy } from '../formulas/values';
import { buildNodeFromStep } from './nodeFromStep';

/** Bounds of every run. */
export const scriptLimits = Object.freeze({
  maxSteps: 1000,
  maxTimeMs: 500,
  maxNodesCreated: 50,
  maxLoopIterations: 100,
  maxCallDepth: 10,
});

/** Raised when the step or time limit is exceeded; the only failure that aborts a run. */
export class LimitError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'LimitError';
  }
}

/** The step keys, in the order they are tested: the first one a step holds decides what it does. */
export const stepKeys = [
  'var', 'define', 'call', 'if', 'repeat', 'while', 'each', 'create',
  'delete', 'set', 'increment', 'toggle', 'move', 'animate', 'notify', 'log',
] as const;

export type Step = Record<string, unknown>;
/** Names are document text, so scopes are Maps: no name reaches an object's prototype. */
export type Scope = Map<string, unknown>;

export interface ScriptRunResult {
  root: MindMapNode;
  /** Node id to the value of that node's last `animate` step. */
  animations: Record<string, unknown>;
  notifications: string[];
  errors: string[];
}

interface ScriptFunction {
  params: unknown;
  body: unknown;
}

const putOwn = (record: Record<string, unknown>, key: string, value: unknown) =>
  Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });

const nameOf = (value: unknown, fallback: string): string =>
  typeof value === 'string' && value !== '' ? value : fallback;

class ScriptRun {
  stepCount = 0;
  readonly startTime = Date.now();
  nodesCreated = 0;
  callDepth = 0;
  readonly localVars: Scope = new Map();
  readonly functions = new Map<string, ScriptFunction>();
  readonly animations = emptyMap<unknown>();
  readonly notifications: string[] = [];
  readonly errors: string[] = [];
  aborted = false;

  // The run's tree starts as the given tree itself; a node is copied when the run first changes it (with
  // the nodes above it), so the given tree is never written and a run costs what it changes.
  root: MindMapNode;
  /** A given node to the run's copy of it. */
  private readonly copies = new WeakMap<object, MindMapNode>();
  /** The nodes this run made or copied: it may change them in place. */
  private readonly owned = new WeakSet<object>();
  // The maps follow every change of the tree step by step, so a run never walks the whole tree again.
  private readonly nodeMap: Map<string, NodeLike>;
  private readonly parentMap: Map<string, string>;
  private readonly names: NameLookup;
  /** Nodes of this run that are not in its tree (deleted, or created and placed outside it). */
  private readonly detached = new WeakSet<object>();
  /** The script's node as the run began. */
  private readonly selfAtStart: MindMapNode | undefined;

  constructor(
    root: MindMapNode,
    private readonly selfId: string,
  ) {
    this.root = root;
    ({ nodeMap: this.nodeMap, parentMap: this.parentMap } = buildNodeMaps(root));
    this.names = new NameLookup(() => this.root);
    this.selfAtStart = this.nodeMap.get(selfId) as MindMapNode | undefined;
  }

  hasSelf(): boolean {
    return this.selfAtStart !== undefined;
  }

  /** The script's node now; once deleted, the node as it was when it left the tree. */
  private get selfNode(): MindMapNode {
    return this.current(this.selfAtStart!);
  }

  /** Whether the run changed anything of the tree. */
  changedTree(): boolean {
    return this.owned.has(this.root);
  }

  /**
   * The run's own copy of a node, made (with copies of the nodes above it) when the run first changes
   * it; values and maps that held the given node are answered with the copy from then on.
   */
  private own(node: MindMapNode): MindMapNode {
    if (this.owned.has(node)) return node;
    const known = this.copies.get(node);
    if (known) return known;
    const copy = copyNode(node);
    this.copies.set(node, copy);
    this.owned.add(copy);
    if (this.isInTree(node)) {
      const parent = this.parentOf(node);
      if (parent) {
        const holder = this.own(parent);
        holder.children[holder.children.indexOf(node)] = copy;
      } else {
        this.root = copy;
      }
      this.nodeMap.set(node.id, copy);
      this.names.replace(node, copy);
    } else if (this.detached.has(node)) {
      this.detached.add(copy);
    }
    return copy;
  }

  /** A value with every node it holds replaced by the run's copy of that node, when there is one. */
  private current<T>(value: T): T {
    if (typeof value !== 'object' || value === null) return value;
    const copy = this.copies.get(value);
    if (copy) return copy as T;
    if (this.isNodeRef(value)) return value;
    if (Array.isArray(value)) {
      let out: unknown[] | null = null;
      value.forEach((item, i) => {
        const c = this.current(item);
        if (c !== item) (out ??= value.slice())[i] = c;
      });
      return (out ?? value) as T;
    }
    if (!isRecord(value)) return value;
    let out: Record<string, unknown> | null = null;
    for (const key of Object.keys(value)) {
      const c = this.current(value[key]);
      if (c !== value[key]) putOwn((out ??= { ...value }), key, c);
    }
    return (out ?? value) as T;
  }

  // ---- The maps over the tree -------------------------------------------------------------------------

  private inTree(id: string): MindMapNode | null {
    return (this.nodeMap.get(id) as MindMapNode | undefined) ?? null;
  }

  private isInTree(node: MindMapNode): boolean {
    return this.nodeMap.get(node.id) === node;
  }

  private parentOf(node: MindMapNode): MindMapNode | null {
    if (!this.isInTree(node)) return null;
    const parentId = this.parentMap.get(node.id);
    return parentId === undefined ? null : this.inTree(parentId);
  }

  /** A subtree joined the tree under `parent`. */
  private entered(node: MindMapNode, parent: MindMapNode): void {
    this.parentMap.set(node.id, parent.id);
    eachInSubtree(node, (n) => {
      this.detached.delete(n);
      if (!this.nodeMap.has(n.id)) this.nodeMap.set(n.id, n);
      for (const child of n.children) if (!this.parentMap.has(child.id)) this.parentMap.set(child.id, n.id);
      this.names.touch(n);
    });
  }

  /** A subtree left the tree. */
  private left(node: MindMapNode): void {
    eachInSubtree(node, (n) => {
      this.detached.add(n);
      if (this.nodeMap.get(n.id) === n) {
        this.nodeMap.delete(n.id);
        this.parentMap.delete(n.id);
      }
      this.names.touch(n);
    });
  }

  /** A subtree moved within the tree: only its parent entry and its place in pre-order change. */
  private moved(node: MindMapNode, parent: MindMapNode): void {
    this.parentMap.set(node.id, parent.id);
    eachInSubtree(node, (n) => this.names.touch(n));
  }

  private isNodeRef(value: unknown): value is MindMapNode {
    if (!isRecord(value)) return false;
    return (typeof value.id === 'string' && this.nodeMap.get(value.id) === value) || this.detached.has(value);
  }

  // ---- Limits, blocks and steps ---------------------------------------------------------------------

  private checkLimits(): void {
    this.stepCount++;
    if (this.stepCount > scriptLimits.maxSteps) {
      this.aborted = true;
      throw new LimitError(`Exceeded ${scriptLimits.maxSteps} step limit — script auto-stopped`);
    }
    if (Date.now() - this.startTime > scriptLimits.maxTimeMs) {
      this.aborted = true;
      throw new LimitError(`Exceeded ${scriptLimits.maxTimeMs}ms time limit — script auto-stopped`);
    }
  }

  execBlock(steps: unknown, scope: Scope): void {
    if (!Array.isArray(steps)) return;
    for (const entry of steps) {
      if (this.aborted) return;
      try {
        this.execStep(entry, scope);
      } catch (err) {
        if (err instanceof LimitError) {
          this.errors.push(err.message);
          return;
        }
        this.errors.push(`Runtime error: ${errorMessage(err)}`);
      }
    }
  }

  private execStep(entry: unknown, scope: Scope): void {
    if (typeof entry !== 'object' || entry === null || this.aborted) return;
    this.checkLimits();
    const step = entry as Step;
    const key = Array.isArray(step) ? undefined : stepKeys.find((k) => Object.hasOwn(step, k));
    switch (key) {
      case 'var': {
        const name = toText(step.var);
        const value = this.evalValue(step.value, scope);
        this.localVars.set(name, value);
        scope.set(name, value);
        return;
      }
      case 'define':
        this.functions.set(toText(step.define), { params: step.params, body: step.body });
        return;
      case 'call':
        return this.call(toText(step.call), step.args, scope);
      case 'if':
        if (truthy(this.evalValue(step.if, scope))) this.execBlock(step.then, scope);
        else this.execBlock(step.else, scope);
        return;
      case 'repeat':
        return this.repeat(step, scope);
      case 'while':
        return this.whileLoop(step, scope);
      case 'each':
        return this.each(step, scope);
      case 'create':
        return this.create(step, scope);
      case 'delete':
        return this.remove(this.resolveTarget(step.delete, scope));
      case 'set':
        return this.set(step, scope);
      case 'increment':
        return this.increment(step, scope);
      case 'toggle':
        return this.toggle(step, scope);
      case 'move':
        return this.move(this.resolveTarget(step.move, scope), this.resolveTarget(step.to, scope));
      case 'animate': {
        const target = this.onTarget(step, scope);
        if (target) this.animations[target.id] = this.evalValue(step.animate, scope);
        return;
      }
      case 'notify':
        this.notifications.push(toText(this.evalValue(step.notify, scope)));
        return;
      case 'log':
        console.log('[Action Script]', this.evalValue(step.log, scope));
        return;
      default:
        this.errors.push(`Unknown action: ${(JSON.stringify(step) ?? '').slice(0, 80)}`);
    }
  }

  // ---- Values and targets ---------------------------------------------------------------------------

  evalValue(value: unknown, scope: Scope): unknown {
    if (typeof value === 'string') return value.startsWith('=') ? this.evalFormula(value, scope) : value;
    if (Array.isArray(value)) return value.map((item) => this.evalValue(item, scope));
    if (isRecord(value) && !this.isNodeRef(value) && !truthy(value.id)) {
      const out: Record<string, unknown> = {};
      for (const key of Object.keys(value)) {
        // defineProperty: a member named "__proto__" stays an ordinary member.
        Object.defineProperty(out, key, {
          value: this.evalValue(value[key], scope), enumerable: true, writable: true, configurable: true,
        });
      }
      return out;
    }
    return value;
  }

  private evalFormula(text: string, scope: Scope): unknown {
    try {
      const self = this.selfNode;
      const vars: Scope = new Map<string, unknown>([
        ['self', self],
        ['parent', this.parentOf(self)],
      ]);
      for (const [name, v] of this.localVars) vars.set(name, this.current(v));
      for (const [name, v] of scope) vars.set(name, this.current(v));
      const ctx: EvaluationContext = {
        selfNode: self,
        rootNode: this.root,
        nodeMap: this.nodeMap,
        parentMap: this.parentMap,
        formulaResults: {},
        sideEffects: [],
        fetchCache: new Map(),
        localVars: vars,
        nameIndex: () => this.names,
      };
      return createEvaluator(ctx).evaluate(parseFormula(text.slice(1)));
    } catch (err) {
      this.errors.push(`Expression error in "${text}": ${errorMessage(err)}`);
      return undefined;
    }
  }

  resolveTarget(field: unknown, scope: Scope): MindMapNode | null {
    if (field === undefined || field === 'self') return this.inTree(this.selfId);
    if (field === 'parent') {
      const self = this.inTree(this.selfId);
      return self ? this.parentOf(self) : null;
    }
    if (field === 'root') return this.root;
    if (typeof field === 'string' && field.startsWith('=')) {
      const value = this.current(this.evalFormula(field, scope));
      if (this.isNodeRef(value)) return this.inTree(value.id) ?? value;
      if (typeof value === 'string') return this.inTree(value);
      return null;
    }
    if (isRecord(field) && truthy(field.id)) return this.inTree(toText(field.id));
    return null;
  }

  /** The target of `on`: the script's node when `on` is absent or false-like. */
  private onTarget(step: Step, scope: Scope): MindMapNode | null {
    return this.resolveTarget(truthy(step.on) ? step.on : undefined, scope);
  }

  // ---- Control flow ---------------------------------------------------------------------------------

  private call(name: string, args: unknown, scope: Scope): void {
    const fn = this.functions.get(name);
    if (!fn) {
      this.errors.push(`Function '${name}' not defined`);
      return;
    }
    if (this.callDepth >= scriptLimits.maxCallDepth) {
      this.errors.push(`Stack overflow: max call depth (${scriptLimits.maxCallDepth}) exceeded in '${name}'`);
      return;
    }
    const values = Array.isArray(args) ? args.map((a) => this.evalValue(a, scope)) : [];
    const inner: Scope = new Map(scope);
    const params = Array.isArray(fn.params) ? fn.params : [];
    params.forEach((param, i) => inner.set(toText(param), values[i]));
    this.callDepth++;
    try {
      this.execBlock(fn.body, inner);
    } finally {
      this.callDepth--;
    }
  }

  private repeat(step: Step, scope: Scope): void {
    let count = toNumber(this.evalValue(step.repeat, scope));
    if (Number.isNaN(count)) count = 0;
    count = Math.min(count, scriptLimits.maxLoopIterations);
    const name = nameOf(step.as, '_i');
    for (let i = 0; i < count && !this.aborted; i++) {
      const inner: Scope = new Map(scope);
      inner.set(name, i);
      this.execBlock(step.do, inner);
    }
  }

  private whileLoop(step: Step, scope: Scope): void {
    let iterations = 0;
    while (!this.aborted && iterations < scriptLimits.maxLoopIterations && truthy(this.evalValue(step.while, scope))) {
      iterations++;
      this.execBlock(step.do, scope);
    }
    if (iterations === scriptLimits.maxLoopIterations) {
      this.errors.push(`While loop auto-stopped at ${scriptLimits.maxLoopIterations} iterations`);
    }
  }

  private each(step: Step, scope: Scope): void {
    const list = this.evalValue(step.each, scope);
    if (!Array.isArray(list)) {
      this.errors.push('each: value is not iterable');
      return;
    }
    const name = nameOf(step.as, 'item');
    const items = list.slice(0, scriptLimits.maxLoopIterations);
    for (let i = 0; i < items.length && !this.aborted; i++) {
      const inner: Scope = new Map(scope);
      inner.set(name, this.current(items[i]));
      inner.set(`${name}_index`, i);
      this.execBlock(step.do, inner);
    }
    if (list.length > scriptLimits.maxLoopIterations) {
      this.errors.push(`each: capped at ${scriptLimits.maxLoopIterations} of ${list.length} items`);
    }
  }

  // ---- Tree changes ---------------------------------------------------------------------------------

  private create(step: Step, scope: Scope): void {
    if (this.nodesCreated >= scriptLimits.maxNodesCreated) {
      this.errors.push(`Node creation limit (${scriptLimits.maxNodesCreated}) reached`);
      return;
    }
    const node = buildNodeFromStep(step, (v) => this.evalValue(v, scope), (v) => this.isNodeRef(v));
    this.nodesCreated++;
    eachInSubtree(node, (n) => this.detached.add(n));
    const target = this.onTarget(step, scope);
    if (target && step.create === 'child') {
      const holder = this.own(target);
      holder.children.push(node);
      holder.collapsed = false;
      if (this.isInTree(holder)) this.entered(node, holder);
    } else if (target && step.create === 'sibling') {
      const parent = this.parentOf(target);
      if (parent) {
        const holder = this.own(parent);
        holder.children.splice(holder.children.indexOf(target) + 1, 0, node);
        this.entered(node, holder);
      }
    }
    if (typeof step.as === 'string' && step.as !== '') {
      this.localVars.set(step.as, node);
      scope.set(step.as, node);
    }
  }

  private remove(target: MindMapNode | null): void {
    if (!target || target.id === 'root') return;
    const parent = this.parentOf(target);
    if (!parent) return;
    const holder = this.own(parent);
    holder.children.splice(holder.children.indexOf(target), 1);
    this.left(target);
  }

  private move(node: MindMapNode | null, destination: MindMapNode | null): void {
    if (!node || !destination || node.id === 'root') return;
    if (containsNode(node, destination)) return;
    const parent = this.parentOf(node);
    if (!parent) return;
    const from = this.own(parent);
    from.children.splice(from.children.indexOf(node), 1);
    const to = this.own(destination);
    to.children.push(node);
    to.collapsed = false;
    // A destination outside the tree (a deleted node) takes the node out of the document with it.
    if (this.isInTree(to)) this.moved(node, to);
    else this.left(node);
  }

  private set(step: Step, scope: Scope): void {
    const found = this.onTarget(step, scope);
    if (!found) {
      this.errors.push('set: target node not found');
      return;
    }
    const evaluated = this.evalValue(step.value, scope);
    const target = this.own(found);
    // Copying the target makes a node read by the value (SELF, say) the run's copy: the value is taken
    // afresh so that the write sees it as a node (stored as its id), not as a record to copy.
    const value = this.current(evaluated);
    if (!isRecord(target.vars)) target.vars = {};
    const path = toText(step.set);
    // References by name follow the texts: the old and the new name are looked up afresh.
    if (path === 'text') this.names.touch(target);
    if (setNodeByPath(target, path, value, (v) => this.isNodeRef(v)) && path === 'text') this.names.touch(target);
  }

  private increment(step: Step, scope: Scope): void {
    const found = this.onTarget(step, scope);
    if (!found) return;
    const target = this.own(found);
    if (!isRecord(target.vars)) target.vars = {};
    const path = toText(step.increment);
    const current = getByPath(target, path);
    const by = step.by === undefined || step.by === null ? 1 : this.evalValue(step.by, scope);
    setNodeByPath(target, path, toNumber(truthy(current) ? current : 0) + toNumber(by));
  }

  private toggle(step: Step, scope: Scope): void {
    const found = this.onTarget(step, scope);
    if (!found) return;
    const key = toText(this.evalValue(step.toggle, scope));
    const target = this.own(found);
    const markers = Array.isArray(target.markers) ? target.markers : [];
    const at = markers.indexOf(key);
    target.markers = at >= 0 ? markers.filter((_, i) => i !== at) : [...markers, key];
  }
}

/** The first node of the subtree, in pre-order, that passes the test (iterative: deep trees are fine). */
function firstInPreOrder(root: MindMapNode, test: (n: MindMapNode) => boolean): MindMapNode | undefined {
  const stack: MindMapNode[] = [root];
  while (stack.length > 0) {
    const next = stack.pop()!;
    if (test(next)) return next;
    for (let i = next.children.length - 1; i >= 0; i--) stack.push(next.children[i]);
  }
  return undefined;
}

function eachInSubtree(node: MindMapNode, visit: (n: MindMapNode) => void): void {
  firstInPreOrder(node, (n) => {
    visit(n);
    return false;
  });
}

const nameKey = (node: NodeLike): string => plainNodeText(node.text).toLowerCase();

/**
 * The first node in pre-order for each name (plain text, lower-cased), as references by name need it.
 * Built on first use; afterwards a changed name is looked up afresh in the tree, so a run that renames or
 * moves nodes never rebuilds the whole index.
 */
class NameLookup extends Map<string, NodeLike> {
  private built = false;
  private readonly changed = new Set<string>();

  constructor(private readonly root: () => MindMapNode) {
    super();
  }

  /** A node was replaced by a copy of it. */
  replace(old: NodeLike, copy: NodeLike): void {
    const key = nameKey(old);
    if (this.built && super.get(key) === old) super.set(key, copy);
  }

  /** The node's name (as it stands now) may now belong to another node. */
  touch(node: NodeLike): void {
    if (this.built) this.changed.add(nameKey(node));
  }

  override get(name: string): NodeLike | undefined {
    if (!this.built) {
      this.built = true;
      eachInSubtree(this.root(), (n) => {
        const key = nameKey(n);
        if (!super.has(key)) super.set(key, n);
      });
    } else if (this.changed.delete(name)) {
      super.delete(name);
      const found = firstInPreOrder(this.root(), (n) => nameKey(n) === name);
      if (found) super.set(name, found);
    }
    return super.get(name);
  }
}

/** Whether `candidate` is `node` itself or lies in its subtree (by identity; detached subtrees too). */
function containsNode(node: MindMapNode, candidate: MindMapNode): boolean {
  return firstInPreOrder(node, (n) => n === candidate) !== undefined;
}

/** Runs `script` for the node `selfId` on `root`, copying what it changes; `root` itself is never changed. */
export function runActionScript(root: MindMapNode, selfId: string, script: unknown): ScriptRunResult {
  if (!Array.isArray(script) || script.length === 0) {
    return { root, animations: {}, notifications: [], errors: [] };
  }
  const run = new ScriptRun(root, selfId);
  // A run answers a new tree even when it changed nothing; that one shares every node with the given one.
  const result = () => (run.changedTree() ? run.root : copyNode(root));
  if (!run.hasSelf()) return { root: result(), animations: {}, notifications: [], errors: ['Self node not found'] };
  run.execBlock(script, new Map());
  return { root: result(), animations: run.animations, notifications: run.notifications, errors: run.errors };
}
