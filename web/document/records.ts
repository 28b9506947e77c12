// The records of a mind-map document and of a project as it is written and read.
// Plain data: the document store owns the published document and replaces what an edit changes.

export interface NodeSize {
  width: number;
  height: number;
}

export interface NodeStyle {
  backgroundColor: string | null;
  textColor: string | null;
  borderColor: string | null;
  shape: string | null;
  fontSize: number | null;
  // A style update merges its keys, so further keys can appear.
  [key: string]: unknown;
}

export type ActionTriggerType = 'onClick' | 'onInterval' | 'onInit';

export interface ActionTrigger {
  type: ActionTriggerType;
  interval?: number;
}

export interface NodeAction {
  id: string;
  name: string;
  enabled: boolean;
  trigger: ActionTrigger;
  script: Record<string, unknown>[];
}

export type NodeType = 'text' | 'image';

export interface MindMapNode {
  id: string;
  text: string;
  type: NodeType | string;
  imageUrl: string;
  size: NodeSize | null;
  children: MindMapNode[];
  collapsed: boolean;
  notes: string;
  markers: string[];
  formulas: Record<string, string>;
  vars: Record<string, unknown>;
  actions: NodeAction[];
  style: NodeStyle;
  progress?: number | null;
  progressLabel?: boolean;
  [key: string]: unknown;
}

export interface RelationshipStyle {
  color: string;
  dashed: boolean;
  [key: string]: unknown;
}

export interface Relationship {
  id: string;
  fromId: string;
  toId: string;
  label: string;
  style: RelationshipStyle;
  [key: string]: unknown;
}

export interface Boundary {
  nodeIds: string[];
  [key: string]: unknown;
}

export interface ManualPosition {
  x: number;
  y: number;
}

export interface AnchorOverride {
  from?: number;
  to?: number;
}

export type ManualPositions = Record<string, ManualPosition>;
export type AnchorOverrides = Record<string, AnchorOverride>;

export interface HistoryEntry {
  root: MindMapNode;
  relationships: Relationship[];
  boundaries: Boundary[];
  manualPositions: ManualPositions;
  anchorOverrides: AnchorOverrides;
}

export interface ProjectData {
  projectName: string;
  root: MindMapNode;
  relationships: Relationship[];
  boundaries: Boundary[];
  manualPositions: ManualPositions;
  anchorOverrides: AnchorOverrides;
  cloudProjectId?: string;
  cloudSync: boolean;
  version: number;
}

export const defaultProjectName = 'Untitled Mind Map';
export const projectDataVersion = 1;

// Edge keys. Ids made by the system never contain a colon, which these keys rely on.
export function treeEdgeKey(parentId: string, childId: string): string {
  return `e:${parentId}:${childId}`;
}

export function relationshipEdgeKey(relationshipId: string): string {
  return `r:${relationshipId}`;
}

/** One laid-out node: centre and size in canvas units. */
export interface NodeBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The boxes of a layout by node id (a `Map` is one); `forEach` visits every box, the root's first. */
export interface NodePositions {
  get(id: string): NodeBox | undefined;
  forEach(visit: (box: NodeBox, id: string) => void): void;
  readonly size: number;
}
