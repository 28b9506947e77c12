// The action-script interpreter: runs one node's step list on a private copy of the tree and returns the
// changed copy with the run's animations, notification texts and messages. It never touches a store.
// Values beginning with "=" are formulas, parsed and evaluated by the formula engine; nothing here uses
// eval or builds functions from text. Only LimitError ends a run early; every other failure becomes a
// message in `errors` and the run goes on.
import type { MindMapNode } from '../document/records';
import { cloneNode } from '../document/tree';
import { errorMessage } from '../formulas/errors';
import { buildNameIndex, createEvaluator, type EvaluationContext } from '../formulas/evaluator';
import { buildNodeMaps } from '../formulas/pass';
import { parseFormula } from '../formulas/parser';
import { emptyMap, getByPath, setNodeByPath, type NodeLike } from '../formulas/paths';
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

  private nodeMap!: Map<string, NodeLike>;
  private parentMap!: Map<string, string>;
  private names: Map<string, NodeLike> | null = null;
  private stale = false;
  /** Every node object that has been part of this run's tree: a value that is one is a node reference. */
  private readonly runNodes = new WeakSet<object>();
  /** The script's node; once deleted, the node as it was when it left the tree. */
  private selfNode: MindMapNode;

  constructor(
    readonly root: MindMapNode,
    private readonly selfId: string,
  ) {
    this.rebuild();
    this.selfNode = this.nodeMap.get(selfId) as MindMapNode;
  }

  hasSelf(): boolean {
    return this.selfNode !== undefined;
  }

  // ---- Maps over the tree: rebuilt lazily after a structural change ------------------------------------

  private rebuild(): void {
    const maps = buildNodeMaps(this.root);
    this.nodeMap = maps.nodeMap;
    this.parentMap = maps.parentMap;
    this.names = null;
    this.stale = false;
    for (const node of this.nodeMap.values()) this.runNodes.add(node);
    const self = this.nodeMap.get(this.selfId);
    if (self) this.selfNode = self as MindMapNode;
  }

  private maps(): { nodeMap: Map<string, NodeLike>; parentMap: Map<string, string> } {
    if (this.stale) this.rebuild();
    return { nodeMap: this.nodeMap, parentMap: this.parentMap };
  }

  private treeChanged(): void {
    this.stale = true;
  }

  private inTree(id: string): MindMapNode | null {
    return (this.maps().nodeMap.get(id) as MindMapNode | undefined) ?? null;
  }

  private parentOf(node: MindMapNode): MindMapNode | null {
    const { nodeMap, parentMap } = this.maps();
    if (nodeMap.get(node.id) !== node) return null;
    const parentId = parentMap.get(node.id);
    return parentId === undefined ? null : ((nodeMap.get(parentId) as MindMapNode | undefined) ?? null);
  }

  private isNodeRef(value: unknown): value is MindMapNode {
    return typeof value === 'object' && value !== null && this.runNodes.has(value);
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
      const { nodeMap, parentMap } = this.maps();
      const self = this.selfNode;
      const vars: Scope = new Map<string, unknown>([
        ['self', self],
        ['parent', this.parentOf(self)],
      ]);
      for (const [name, v] of this.localVars) vars.set(name, v);
      for (const [name, v] of scope) vars.set(name, v);
      const ctx: EvaluationContext = {
        selfNode: self,
        rootNode: this.root,
        nodeMap,
        parentMap,
        formulaResults: {},
        sideEffects: [],
        fetchCache: new Map(),
        localVars: vars,
        nameIndex: () => (this.names ??= buildNameIndex(this.maps().nodeMap)),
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
      const value = this.evalFormula(field, scope);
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
      inner.set(name, items[i]);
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
    const markRunNode = (n: MindMapNode) => {
      this.runNodes.add(n);
      n.children.forEach(markRunNode);
    };
    markRunNode(node);
    const target = this.onTarget(step, scope);
    if (target && step.create === 'child') {
      target.children.push(node);
      target.collapsed = false;
      this.treeChanged();
    } else if (target && step.create === 'sibling') {
      const parent = this.parentOf(target);
      if (parent) {
        parent.children.splice(parent.children.indexOf(target) + 1, 0, node);
        this.treeChanged();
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
    parent.children.splice(parent.children.indexOf(target), 1);
    this.treeChanged();
  }

  private move(node: MindMapNode | null, destination: MindMapNode | null): void {
    if (!node || !destination || node.id === 'root') return;
    if (containsNode(node, destination)) return;
    const parent = this.parentOf(node);
    if (!parent) return;
    parent.children.splice(parent.children.indexOf(node), 1);
    destination.children.push(node);
    destination.collapsed = false;
    this.treeChanged();
  }

  private set(step: Step, scope: Scope): void {
    const target = this.onTarget(step, scope);
    if (!target) {
      this.errors.push('set: target node not found');
      return;
    }
    const value = this.evalValue(step.value, scope);
    if (!isRecord(target.vars)) target.vars = {};
    const path = toText(step.set);
    if (setNodeByPath(target, path, value, (v) => this.isNodeRef(v))) this.written(path);
  }

  /** References by name follow the texts: a new text drops the name index. */
  private written(path: string): void {
    if (path === 'text') this.names = null;
  }

  private increment(step: Step, scope: Scope): void {
    const target = this.onTarget(step, scope);
    if (!target) return;
    if (!isRecord(target.vars)) target.vars = {};
    const path = toText(step.increment);
    const current = getByPath(target, path);
    const by = step.by === undefined || step.by === null ? 1 : this.evalValue(step.by, scope);
    if (setNodeByPath(target, path, toNumber(truthy(current) ? current : 0) + toNumber(by))) this.written(path);
  }

  private toggle(step: Step, scope: Scope): void {
    const target = this.onTarget(step, scope);
    if (!target) return;
    const key = toText(this.evalValue(step.toggle, scope));
    const markers = Array.isArray(target.markers) ? target.markers : [];
    const at = markers.indexOf(key);
    target.markers = at >= 0 ? markers.filter((_, i) => i !== at) : [...markers, key];
  }
}

/** Whether `candidate` is `node` itself or lies in its subtree (by identity; detached subtrees too). */
function containsNode(node: MindMapNode, candidate: MindMapNode): boolean {
  const stack: MindMapNode[] = [node];
  while (stack.length > 0) {
    const next = stack.pop()!;
    if (next === candidate) return true;
    for (const child of next.children) stack.push(child);
  }
  return false;
}

/** Runs `script` for the node `selfId` on a copy of `root`; `root` itself is never changed. */
export function runActionScript(root: MindMapNode, selfId: string, script: unknown): ScriptRunResult {
  if (!Array.isArray(script) || script.length === 0) {
    return { root, animations: {}, notifications: [], errors: [] };
  }
  const copy = cloneNode(root);
  const run = new ScriptRun(copy, selfId);
  if (!run.hasSelf()) return { root: copy, animations: {}, notifications: [], errors: ['Self node not found'] };
  run.execBlock(script, new Map());
  return { root: copy, animations: run.animations, notifications: run.notifications, errors: run.errors };
}
