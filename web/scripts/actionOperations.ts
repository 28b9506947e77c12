// The document store's operations on node actions: running them (on a click, per interval timer, when a
// project opens) and publishing what a run returns, the notification texts with their clearing, and the
// edits of a node's actions and variables. Composed into the document store.
import type { ActionTriggerType, MindMapNode, NodeAction } from '../document/records';
import { findNode, newId, nodeActions as actionsOf } from '../document/tree';
import { updateNode } from '../document/edit';
import { sameData } from '../formulas/pass';
import { emptyMap, getDescendants } from '../formulas/paths';
import { runActionScript, type ScriptRunResult } from './interpreter';
import { createScriptAnimations } from './scriptAnimations';

/** How long the notification texts of a run stay. */
export const notificationClearMs = 4000;
/** How long after a project opens its interval timers start and its load actions run. */
export const projectActionsDelayMs = 100;
export const defaultIntervalMs = 1000;
export const minIntervalMs = 100;

export interface ActionHostState {
  root: MindMapNode;
  formulaAnimations: Record<string, string>;
  actionNotifications: string[];
  projectGeneration: number;
  _pushHistory(): void;
}

export interface ActionHost {
  getState(): ActionHostState;
  setState(partial: Partial<ActionHostState>): void;
  subscribe(listener: (state: ActionHostState, previous: ActionHostState) => void): () => void;
}

export interface ActionOperations {
  executeNodeAction(nodeId: string, actionId: string): void;
  executeNodeActions(nodeId: string, trigger: ActionTriggerType): void;
  _startActionIntervals(): void;
  _stopActionIntervals(): void;
  _fireInitActions(): void;
  dismissNotification(index: number): void;
  addNodeAction(nodeId: string, fields: Partial<NodeAction>): void;
  updateNodeAction(nodeId: string, actionId: string, changes: Partial<NodeAction>): void;
  removeNodeAction(nodeId: string, actionId: string): void;
  setNodeActions(nodeId: string, actions: NodeAction[]): void;
  setNodeVar(nodeId: string, name: string, value: unknown): void;
}

// One rule everywhere, the badge's and the editor's: an action runs unless it is switched off.
const isEnabled = (a: NodeAction) => a.enabled !== false;
const hasScript = (a: NodeAction) => a.script !== undefined && a.script !== null;

declare module '../document/store' {
  interface DocumentOperations extends ActionOperations {}
}

/** Max(100, interval) ms; 1000 when the interval is absent or 0. */
export function intervalPeriod(interval: unknown): number {
  const ms = Number(interval);
  if (!Number.isFinite(ms) || ms === 0) return defaultIntervalMs;
  return Math.max(minIntervalMs, ms);
}

const holdsActions = (node: MindMapNode) => Array.isArray(node.actions) && node.actions.length > 0;

/** The nodes of the tree that hold actions, in pre-order, collapsed subtrees included: most nodes hold none. */
function nodesWithActions(root: MindMapNode): MindMapNode[] {
  const below = getDescendants(root, holdsActions);
  return holdsActions(root) ? [root, ...below] : below;
}

const putOwn = (record: Record<string, unknown>, key: string, value: unknown) =>
  Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });

export function createActionOperations(host: () => ActionHost): ActionOperations {
  /** Node id + ":" + action id to that action's repeating timer. */
  const actionIntervalTimers = new Map<string, ReturnType<typeof setInterval>>();
  let clearingTimer: ReturnType<typeof setTimeout> | null = null;
  const animations = createScriptAnimations(host);

  const publish = (run: ScriptRunResult, withRoot: boolean) => {
    const partial: Partial<ActionHostState> = {};
    if (withRoot) partial.root = run.root;
    if (Object.keys(run.animations).length > 0) partial.formulaAnimations = animations.merge(run.animations);
    if (run.notifications.length > 0) {
      partial.actionNotifications = run.notifications;
      // One pending clearing: a run's texts stay their full time, whatever an earlier run scheduled.
      if (clearingTimer !== null) clearTimeout(clearingTimer);
      clearingTimer = setTimeout(() => {
        clearingTimer = null;
        host().setState({ actionNotifications: [] });
      }, notificationClearMs);
    }
    host().setState(partial);
    if (run.errors.length > 0) console.warn('[Action Script Errors]', run.errors);
  };

  /** Runs the actions one after another on the tree each leaves; one combined result. */
  const runAll = (root: MindMapNode, nodeId: string, actions: NodeAction[]): ScriptRunResult => {
    // Keyed by node id: a null-prototype table, so an id such as "__proto__" is an entry like any other.
    const combined: ScriptRunResult = { root, animations: emptyMap(), notifications: [], errors: [] };
    for (const action of actions) {
      const run = runActionScript(combined.root, nodeId, action.script);
      combined.root = run.root;
      for (const id of Object.keys(run.animations)) combined.animations[id] = run.animations[id];
      combined.notifications.push(...run.notifications);
      combined.errors.push(...run.errors);
    }
    return combined;
  };

  const runRecorded = (nodeId: string, actions: NodeAction[]) => {
    host().getState()._pushHistory();
    publish(runAll(host().getState().root, nodeId, actions), true);
  };

  const tick = (nodeId: string, actionId: string) => {
    const root = host().getState().root;
    const action = actionsOf(findNode(root, nodeId)).find((a) => a.id === actionId);
    if (!action || !isEnabled(action) || action.trigger?.type !== 'onInterval' || !hasScript(action)) return;
    const run = runActionScript(root, nodeId, action.script);
    // A tick that leaves the tree as it was is no edit: no history step, no unsaved mark, no autosave.
    const changed = run.root !== root && !sameData(run.root, root);
    if (changed) host().getState()._pushHistory();
    publish(run, changed);
  };

  /**
   * A history step, then a copy of the tree with the node's fields that `change` answers; a missing node,
   * or an answer of null, leaves the tree as it was.
   */
  const editNode = (nodeId: string, change: (node: MindMapNode) => Partial<MindMapNode> | null) => {
    host().getState()._pushHistory();
    const root = host().getState().root;
    const node = findNode(root, nodeId);
    const fields = node ? change(node) : null;
    if (fields) host().setState({ root: updateNode(root, nodeId, (copy) => void Object.assign(copy, fields)) });
  };

  const stopIntervals = () => {
    for (const timer of actionIntervalTimers.values()) clearInterval(timer);
    actionIntervalTimers.clear();
  };

  const ops: ActionOperations = {
    executeNodeAction(nodeId, actionId) {
      const action = actionsOf(findNode(host().getState().root, nodeId)).find((a) => a.id === actionId);
      if (!action || !isEnabled(action) || !hasScript(action)) return;
      runRecorded(nodeId, [action]);
    },

    executeNodeActions(nodeId, trigger) {
      const chosen = actionsOf(findNode(host().getState().root, nodeId)).filter(
        (a) => isEnabled(a) && a.trigger?.type === trigger && hasScript(a),
      );
      if (chosen.length === 0) return;
      runRecorded(nodeId, chosen);
    },

    _startActionIntervals() {
      stopIntervals();
      for (const node of nodesWithActions(host().getState().root)) {
        for (const action of actionsOf(node)) {
          if (!isEnabled(action) || action.trigger?.type !== 'onInterval') continue;
          const key = `${node.id}:${action.id}`;
          // Two actions sharing an id share a key: the earlier timer goes, none runs unrecorded.
          const earlier = actionIntervalTimers.get(key);
          if (earlier !== undefined) clearInterval(earlier);
          const nodeId = node.id;
          const actionId = action.id;
          actionIntervalTimers.set(key, setInterval(() => tick(nodeId, actionId), intervalPeriod(action.trigger.interval)));
        }
      }
    },

    _stopActionIntervals: stopIntervals,

    _fireInitActions() {
      // The tree as the walk began: nodes a load action creates are not visited.
      for (const node of nodesWithActions(host().getState().root)) {
        if (actionsOf(node).some((a) => isEnabled(a) && a.trigger?.type === 'onInit')) {
          ops.executeNodeActions(node.id, 'onInit');
        }
      }
    },

    dismissNotification(index) {
      host().setState({ actionNotifications: host().getState().actionNotifications.filter((_, i) => i !== index) });
    },

    addNodeAction(nodeId, fields) {
      const action = { id: newId(8), enabled: true, ...fields } as NodeAction;
      editNode(nodeId, (n) => ({ actions: [...actionsOf(n), action] }));
    },

    updateNodeAction(nodeId, actionId, changes) {
      editNode(nodeId, (n) => {
        if (!actionsOf(n).some((a) => a.id === actionId)) return null;
        return { actions: actionsOf(n).map((a) => (a.id === actionId ? { ...a, ...changes } : a)) };
      });
    },

    removeNodeAction(nodeId, actionId) {
      editNode(nodeId, (n) => {
        const kept = actionsOf(n).filter((a) => a.id !== actionId);
        return kept.length === actionsOf(n).length ? null : { actions: kept };
      });
    },

    setNodeActions(nodeId, actions) {
      editNode(nodeId, () => ({ actions: [...actions] }));
    },

    setNodeVar(nodeId, name, value) {
      editNode(nodeId, (n) => {
        const vars = { ...(n.vars ?? {}) };
        putOwn(vars, name, value);
        return { vars };
      });
    },
  };
  return ops;
}

/**
 * After every change of `projectGeneration`: the interval timers stop at once, and 100 ms after the last
 * of a quick series of changes they start for the tree then open and its load actions run, once.
 * Returns what stops it.
 */
export function startProjectActions(store: { subscribe: ActionHost['subscribe']; getState(): ActionOperations }): () => void {
  let pending: ReturnType<typeof setTimeout> | null = null;
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.projectGeneration === previous.projectGeneration) return;
    store.getState()._stopActionIntervals();
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(() => {
      pending = null;
      store.getState()._startActionIntervals();
      store.getState()._fireInitActions();
    }, projectActionsDelayMs);
  });
  return () => {
    unsubscribe();
    if (pending !== null) clearTimeout(pending);
    store.getState()._stopActionIntervals();
  };
}
