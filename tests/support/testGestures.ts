// A document store for the gesture tests that records every operation the rules call.
import type { MindMapNode } from '../../web/document/records';
import type { InteractionDocState } from '../../web/canvas/gestureTypes';
import type { NodeBox } from '../../web/canvas/layout';

export function recordingDoc(
  root: MindMapNode, nodePositions: Record<string, NodeBox>, selectedNodeId: string | null = null,
) {
  const calls: unknown[][] = [];
  const rec = (name: string) => (...args: unknown[]) => { calls.push([name, ...args]); };
  const state: InteractionDocState = {
    root,
    selectedNodeId,
    editingNodeId: null,
    nodePositions: new Map(Object.entries(nodePositions)),
    projectGeneration: 0,
    selectNode: rec('selectNode'),
    startEditing: rec('startEditing'),
    setManualPosition: rec('setManualPosition'),
    setAnchorOverride: rec('setAnchorOverride'),
    _pushHistory: rec('_pushHistory'),
    addRelationship: rec('addRelationship'),
    toggleCollapse: rec('toggleCollapse'),
    executeNodeActions: rec('executeNodeActions'),
  };
  return { calls, store: { getState: () => state }, state };
}
