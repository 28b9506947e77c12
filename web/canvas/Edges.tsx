// The lines of the map: tree edges, relationship curves with labels, and anchor handles.
import { memo, type MouseEvent as ReactMouseEvent, type TouchEvent as ReactTouchEvent } from 'react';
import type { MindMapNode, Relationship } from '../document/records';
import { drawnText } from './drawnValues';
import type { NodeBox } from './layout';
import {
  anchorHandleRadius, anchorHitRadius, boundaryPoint, edgeColor, relationshipColor, relationshipGeometry, treeEdgePath,
} from './edges';
import type { AnchorHandle } from './visible';
import './canvas.css';

export interface TreeEdgeProps {
  parentPos?: NodeBox;
  childPos?: NodeBox;
  parentNode: MindMapNode;
  fromAngle?: number | null;
  toAngle?: number | null;
  isRoot: boolean;
  /** The edge takes its new course at once instead of gliding (it is off the screen before and after). */
  jump?: boolean;
}

function TreeEdgeImpl({ parentPos, childPos, parentNode, fromAngle, toAngle, isRoot, jump }: TreeEdgeProps) {
  if (!parentPos || !childPos) return null;
  const d = treeEdgePath(parentPos, childPos, fromAngle, toAngle);
  const colour = edgeColor(parentNode, isRoot);
  return (
    <g className="tree-edge">
      {/* The CSS d property lets the geometry glide; the attribute keeps exported SVG complete. The hover
          target, which does not glide, has the attribute alone: no path for the style engine to read. */}
      <path className="edge-path" d={d} style={{ d: `path("${d}")`, transition: jump ? 'none' : undefined }} stroke={colour} opacity={0.6} fill="none" strokeWidth={2} />
      <path className="edge-path-hover-target" d={d} fill="none" stroke="transparent" />
    </g>
  );
}

export const TreeEdge = memo(TreeEdgeImpl);

export interface RelationshipLineProps {
  fromPos?: NodeBox;
  toPos?: NodeBox;
  rel: Relationship;
  fromAngle?: number | null;
  toAngle?: number | null;
}

function RelationshipLineImpl({ fromPos, toPos, rel, fromAngle, toAngle }: RelationshipLineProps) {
  if (!fromPos || !toPos) return null;
  const g = relationshipGeometry(fromPos, toPos, fromAngle, toAngle);
  return (
    <g className="relationship" data-relationship-id={rel.id}>
      {/* The attributes repeat the style sheet's look, so an exported SVG keeps it. */}
      <path className="relationship-line" d={g.path} stroke={relationshipColor(rel)} fill="none"
        strokeDasharray="6 4" strokeWidth={1.5} opacity={0.6} />
      {rel.label ? (
        <text className="relationship-label" x={g.labelX} y={g.labelY} textAnchor="middle" dominantBaseline="central">
          {drawnText(rel.label)}
        </text>
      ) : null}
    </g>
  );
}

export const RelationshipLine = memo(RelationshipLineImpl);

export interface AnchorHandleViewProps {
  handle: AnchorHandle;
  box: NodeBox;
  angle: number;
  active: boolean;
  onMouseDown?: (e: ReactMouseEvent<SVGGElement>, handle: AnchorHandle) => void;
  onTouchStart?: (e: ReactTouchEvent<SVGGElement>, handle: AnchorHandle) => void;
}

export function AnchorHandleView({ handle, box, angle, active, onMouseDown, onTouchStart }: AnchorHandleViewProps) {
  const p = boundaryPoint(box.w, box.h, angle);
  let cls = 'anchor-handle';
  if (handle.isRelationship) cls += ' anchor-rel';
  if (active) cls += ' anchor-active';
  return (
    <g
      className="anchor-handle-group"
      data-edge-key={handle.edgeKey}
      data-side={handle.side}
      transform={`translate(${box.x + p.x}, ${box.y + p.y})`}
      onMouseDown={onMouseDown ? (e) => onMouseDown(e, handle) : undefined}
      onTouchStart={onTouchStart ? (e) => onTouchStart(e, handle) : undefined}
    >
      <circle className="anchor-handle-target" r={anchorHitRadius} fill="transparent" />
      <circle className={cls} r={anchorHandleRadius} pointerEvents="none" />
    </g>
  );
}
