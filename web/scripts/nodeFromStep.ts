// The node a `create` step builds: every field of the kind the node record fixes, whatever the step
// holds. Values are evaluated by the caller's `evaluate`; what is stored is plain data (a node value
// becomes its id), so no node is ever reachable from another node's fields.
import type { MindMapNode, NodeAction, NodeStyle } from '../document/records';
import { createNode } from '../document/tree';
import { plainData } from '../formulas/paths';
import { isRecord, textValue, toNumber, toText, truthy } from '../formulas/values';

type Evaluate = (value: unknown) => unknown;

const textOrEmpty = (value: unknown): string => (truthy(value) ? toText(value) : '');
const textOrNull = (value: unknown): string | null => (truthy(value) ? toText(value) : null);

function numberOrNull(value: unknown): number | null {
  if (!truthy(value)) return null;
  const n = toNumber(value);
  return Number.isNaN(n) ? null : n;
}

function styleOf(value: unknown): NodeStyle {
  const s = isRecord(value) ? value : {};
  return {
    backgroundColor: textOrNull(s.backgroundColor),
    textColor: textOrNull(s.textColor),
    borderColor: textOrNull(s.borderColor),
    fontSize: numberOrNull(s.fontSize),
    shape: truthy(s.shape) ? toText(s.shape) : 'rounded-rect',
  };
}

/** A JSON copy of the step's own `actions` (not evaluated): the entries that are action records. */
function actionsOf(value: unknown): NodeAction[] {
  return Array.isArray(value) ? (JSON.parse(JSON.stringify(value.filter(isRecord))) as NodeAction[]) : [];
}

function formulasOf(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isRecord(value)) return out;
  for (const key of Object.keys(value)) {
    const formula = value[key];
    if (typeof formula === 'string') {
      Object.defineProperty(out, key, { value: formula, enumerable: true, writable: true, configurable: true });
    }
  }
  return out;
}

/** Builds the node of a `create` step and, recursively, the nodes of its `children` list. */
export function buildNodeFromStep(step: Record<string, unknown>, evaluate: Evaluate, isNode: (v: unknown) => boolean): MindMapNode {
  const plain = (value: unknown) => plainData(value, isNode);
  const vars = plain(evaluate(step.vars));
  const markers = evaluate(step.markers);
  const node = createNode(textOrEmpty(evaluate(step.text)), {
    style: styleOf(plain(evaluate(step.style))),
    vars: isRecord(vars) ? vars : {},
    markers: Array.isArray(markers) ? markers.map(textValue) : [],
    formulas: formulasOf(step.formulas),
    actions: actionsOf(step.actions),
    notes: textOrEmpty(evaluate(step.notes)),
  });
  // A progress that is absent, or evaluates to null or to nothing, means no progress bar.
  const progress = step.progress === undefined || step.progress === null ? null : plain(evaluate(step.progress));
  if (progress !== null && progress !== undefined) {
    const n = typeof progress === 'number' ? progress : toNumber(progress);
    if (!Number.isNaN(n)) node.progress = n;
  }
  if (Array.isArray(step.children)) {
    for (const child of step.children) {
      if (isRecord(child)) node.children.push(buildNodeFromStep(child, evaluate, isNode));
    }
  }
  return node;
}
