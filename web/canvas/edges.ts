// Geometry of the lines of the map: tree edges, relationship curves and where they meet a node.
// Every line meets its node on the bounding rectangle, whatever the node's shape.
import type { MindMapNode, Relationship } from '../document/records';
import { drawnStyleText } from './drawnValues';
import type { NodeBox } from './layout';

export interface Point { x: number; y: number }

export const relationshipBow = 40;
export const anchorHitRadius = 12;
export const anchorHandleRadius = 5;
export const defaultRelationshipColor = '#555555';

/** Offset from a node's centre to where the ray at angle leaves its w × h rectangle. */
export function boundaryPoint(w: number, h: number, angle: number): Point {
  const hw = w / 2;
  const hh = h / 2;
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  if (Math.abs(c) < 1e-10) return { x: 0, y: Math.sign(s) * hh };
  if (Math.abs(s) < 1e-10) return { x: Math.sign(c) * hw, y: 0 };
  const t = Math.min(hw / Math.abs(c), hh / Math.abs(s));
  return { x: c * t, y: s * t };
}

/** Colour of the tree edges below a parent, from its stored style only. */
export function edgeColor(parentNode: MindMapNode, isRoot: boolean): string {
  const style = parentNode.style;
  return drawnStyleText(style?.borderColor) ?? drawnStyleText(style?.backgroundColor) ?? (isRoot ? '#ffffff' : '#555555');
}

/** Direction from one box centre towards another. */
export function angleTowards(from: NodeBox, to: NodeBox): number {
  return Math.atan2(to.y - from.y, to.x - from.x);
}

/** An angle override counts only when it is a number; null and absence take the default. */
function chosen(angle: number | null | undefined, fallback: number): number {
  return typeof angle === 'number' ? angle : fallback;
}

/** Where a line between two boxes starts and ends, with optional overrides for either end. */
export function lineEnds(from: NodeBox, to: NodeBox, fromAngle?: number | null, toAngle?: number | null): { start: Point; end: Point } {
  const a = chosen(fromAngle, angleTowards(from, to));
  const b = chosen(toAngle, angleTowards(to, from));
  const s = boundaryPoint(from.w, from.h, a);
  const e = boundaryPoint(to.w, to.h, b);
  return { start: { x: from.x + s.x, y: from.y + s.y }, end: { x: to.x + e.x, y: to.y + e.y } };
}

/** A tree edge: a cubic curve that leaves and enters horizontally and turns in the middle. */
export function treeEdgePath(parent: NodeBox, child: NodeBox, fromAngle?: number | null, toAngle?: number | null): string {
  const { start, end } = lineEnds(parent, child, fromAngle, toAngle);
  const mx = (start.x + end.x) / 2;
  return `M ${start.x} ${start.y} C ${mx} ${start.y}, ${mx} ${end.y}, ${end.x} ${end.y}`;
}

export interface RelationshipGeometry { path: string; labelX: number; labelY: number; control: Point; start: Point; end: Point }

/** A relationship: a quadratic curve that always bows upward on the screen. */
export function relationshipGeometry(from: NodeBox, to: NodeBox, fromAngle?: number | null, toAngle?: number | null): RelationshipGeometry {
  const { start, end } = lineEnds(from, to, fromAngle, toAngle);
  const mx = (start.x + end.x) / 2;
  const my = (start.y + end.y) / 2;
  const control = { x: mx, y: my - relationshipBow };
  return {
    path: `M ${start.x} ${start.y} Q ${control.x} ${control.y}, ${end.x} ${end.y}`,
    labelX: mx,
    labelY: my - relationshipBow / 2,
    control, start, end,
  };
}

export function relationshipColor(rel: Relationship): string {
  return drawnStyleText(rel.style?.color) ?? defaultRelationshipColor;
}
