// What the mouse and touch rules ask of an event's target and of the device.
import type { MindMapNode } from '../document/records';
import { nodeActions } from '../document/tree';

export function isInside(target: EventTarget | null, selector: string): boolean {
  const el = target as Element | null;
  return !!el && typeof el.closest === 'function' && el.closest(selector) !== null;
}

/** The empty drawing: the SVG itself or anything in it that is not part of a node. */
export function isEmptyDrawing(target: EventTarget | null): boolean {
  return isInside(target, '.canvas-svg') && !isInside(target, '.mind-map-node');
}

/** Whether the primary pointer is coarse (a finger), where the long press opens the context menu. */
export function coarsePointer(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    && window.matchMedia('(pointer: coarse)').matches;
}

/** Whether a click on the node runs something: an action of the click trigger that is not switched off. */
export function hasClickAction(node: MindMapNode | null | undefined): boolean {
  return nodeActions(node).some((a) => a.enabled !== false && a.trigger?.type === 'onClick');
}
