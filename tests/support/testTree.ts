// Small trees for the formula tests.
import type { MindMapNode } from '../../web/document/records';
import { createNode } from '../../web/document/tree';
import { createEvaluator, type EvaluationContext, type SideEffect } from '../../web/formulas/evaluator';
import type { FetchCache } from '../../web/formulas/fetchCache';
import { buildNodeMaps } from '../../web/formulas/pass';
import { parseFormula } from '../../web/formulas/parser';
import type { ResultMap } from '../../web/formulas/paths';

export function n(id: string, text: string, fields: Partial<MindMapNode> = {}, children: MindMapNode[] = []): MindMapNode {
  return createNode(text, { id, children, ...fields });
}

export interface EvalSetup {
  selfId?: string;
  results?: ResultMap;
  sideEffects?: SideEffect[];
  fetchCache?: FetchCache;
  localVars?: Map<string, unknown>;
  onFetchComplete?: () => void;
}

/** Evaluates one formula text for a node of `root`. */
export function evalIn(root: MindMapNode, text: string, setup: EvalSetup = {}): unknown {
  const { nodeMap, parentMap } = buildNodeMaps(root);
  const ctx: EvaluationContext = {
    selfNode: nodeMap.get(setup.selfId ?? root.id)!,
    rootNode: root,
    nodeMap,
    parentMap,
    formulaResults: setup.results ?? {},
    sideEffects: setup.sideEffects ?? [],
    fetchCache: setup.fetchCache ?? new Map(),
    localVars: setup.localVars,
    onFetchComplete: setup.onFetchComplete,
  };
  return createEvaluator(ctx).evaluate(parseFormula(text));
}
