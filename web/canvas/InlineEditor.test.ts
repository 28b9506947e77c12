import { describe, expect, it } from 'vitest';
import { editorFontSize, editorPlacement, editorTextColors } from './InlineEditor';
import type { MindMapNode } from '../document/records';

const withSize = (fontSize: number | null) => ({ style: { fontSize } }) as unknown as MindMapNode;

describe('editor box', () => {
  it.each([
    // stored size, is root, expected drawing size
    [null, true, 20],
    [null, false, 14],
    [0, true, 20],
    [18, false, 18],
    [11, true, 11],
  ])('font size for stored %s (root %s) is %s', (size, isRoot, out) => {
    expect(editorFontSize(withSize(size), isRoot)).toBe(out);
  });

  it('sits over the node at the current zoom and pan', () => {
    expect(editorPlacement({ x: 230, y: -26, w: 160, h: 42 }, { zoom: 2, panX: 600, panY: 400 }, 14)).toEqual({
      left: 600 + 460 - 160, top: 400 - 52 - 42, width: 320, minHeight: 84, fontSize: 28,
    });
  });

  it('offers nine colours in three rows, the fifth being #44aaff', () => {
    expect(editorTextColors).toHaveLength(9);
    expect(editorTextColors[4]).toBe('#44aaff');
  });
});
