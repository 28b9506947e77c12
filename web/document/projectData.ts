// Reading a project back: the defaults for what is missing, and the completion of nodes and
// side records that lack a field or hold one of the wrong type, so every later edit can rely on them.
import type {
  AnchorOverrides,
  Boundary,
  ManualPositions,
  MindMapNode,
  ProjectData,
  Relationship,
} from './records';
import { defaultProjectName } from './records';
import { createDefaultRoot, createNode, defaultNodeStyle, newId } from './tree';

/** A project as the store opens it: every field present, the cloud id null when there is none. */
export type LoadedDocument = Omit<ProjectData, 'cloudProjectId' | 'version'> & { cloudProjectId: string | null };

type Rec = Record<string, unknown>;

export function isRecord(value: unknown): value is Rec {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const str = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);

// The fields of a node record, in the order a new node has them; other keys follow them.
const nodeFields = new Set(Object.keys(createNode('', { id: '' })));
const own = Object.prototype.hasOwnProperty;

/**
 * A node with every field of a new node, keeping its id, its values of the right type and its other keys.
 * A missing or non-text id gets a fresh one, or "root" for the root, which the operations that default to
 * the root address by that name; every text id is kept as it is. Each node is built as one record (a
 * large map opens as many of them as it has nodes).
 */
export function completeNode(value: Rec, isRoot = false): MindMapNode {
  const { size, children, markers, formulas, vars, actions, style } = value;
  const node: MindMapNode = {
    id: typeof value.id === 'string' ? value.id : isRoot ? 'root' : newId(),
    text: str(value.text, ''),
    type: str(value.type, 'text'),
    imageUrl: str(value.imageUrl, ''),
    size: isRecord(size) && typeof size.width === 'number' && typeof size.height === 'number'
      ? { width: size.width, height: size.height }
      : null,
    children: Array.isArray(children) ? completeChildren(children) : [],
    collapsed: typeof value.collapsed === 'boolean' ? value.collapsed : false,
    notes: str(value.notes, ''),
    markers: Array.isArray(markers) ? markers.filter((m): m is string => typeof m === 'string') : [],
    formulas: isRecord(formulas) ? ({ ...formulas } as Record<string, string>) : {},
    vars: isRecord(vars) ? { ...vars } : {},
    actions: Array.isArray(actions) ? (actions.filter(isRecord) as unknown as MindMapNode['actions']) : [],
    style: isRecord(style) ? ({ ...style } as MindMapNode['style']) : defaultNodeStyle(),
  };
  // Keys the records do not name ride along unchanged, after the known fields.
  for (const key in value) {
    if (own.call(value, key) && !nodeFields.has(key) && key !== '__proto__') node[key] = value[key];
  }
  if ('progress' in value) {
    const p = value.progress;
    if (p === null || (typeof p === 'number' && Number.isFinite(p))) node.progress = p;
    else delete node.progress;
  }
  if ('progressLabel' in value) node.progressLabel = value.progressLabel as boolean;
  return node;
}

function completeChildren(list: unknown[]): MindMapNode[] {
  const out: MindMapNode[] = [];
  for (const child of list) if (isRecord(child)) out.push(completeNode(child));
  return out;
}

function completeRelationship(value: Rec): Relationship {
  return {
    ...value,
    id: typeof value.id === 'string' ? value.id : newId(),
    fromId: str(value.fromId, ''),
    toId: str(value.toId, ''),
    label: str(value.label, ''),
    style: isRecord(value.style)
      ? ({ ...value.style } as Relationship['style'])
      : { color: '#555555', dashed: true },
  };
}

function completeBoundary(value: Rec): Boundary {
  const ids = Array.isArray(value.nodeIds) ? value.nodeIds.filter((id): id is string => typeof id === 'string') : [];
  return { ...value, nodeIds: ids };
}

function readManualPositions(value: unknown): ManualPositions {
  const out: ManualPositions = {};
  if (!isRecord(value)) return out;
  for (const [id, p] of Object.entries(value)) {
    if (isRecord(p) && typeof p.x === 'number' && typeof p.y === 'number') out[id] = { x: p.x, y: p.y };
  }
  return out;
}

function readAnchorOverrides(value: unknown): AnchorOverrides {
  const out: AnchorOverrides = {};
  if (!isRecord(value)) return out;
  for (const [key, o] of Object.entries(value)) {
    if (!isRecord(o)) continue;
    const entry: AnchorOverrides[string] = {};
    if (typeof o.from === 'number') entry.from = o.from;
    if (typeof o.to === 'number') entry.to = o.to;
    out[key] = entry;
  }
  return out;
}

/**
 * The document held by project data (a parsed record or its JSON text), with the defaults for
 * what is absent. Throws the parser's error for text that is not JSON, and an error for any
 * JSON value that is not a record, so nothing is opened in place of the current project.
 */
export function readProjectData(input: unknown): LoadedDocument {
  const data = typeof input === 'string' ? (JSON.parse(input) as unknown) : input;
  if (!isRecord(data)) throw new Error('Invalid project data: expected a JSON object');
  const name = data.projectName;
  return {
    projectName: typeof name === 'string' && name !== '' ? name : defaultProjectName,
    root: isRecord(data.root) ? completeNode(data.root, true) : createDefaultRoot(),
    relationships: Array.isArray(data.relationships)
      ? data.relationships.filter(isRecord).map(completeRelationship)
      : [],
    boundaries: Array.isArray(data.boundaries) ? data.boundaries.filter(isRecord).map(completeBoundary) : [],
    manualPositions: readManualPositions(data.manualPositions),
    anchorOverrides: readAnchorOverrides(data.anchorOverrides),
    cloudProjectId:
      typeof data.cloudProjectId === 'string' && data.cloudProjectId !== '' ? data.cloudProjectId : null,
    cloudSync: data.cloudSync !== false,
  };
}
