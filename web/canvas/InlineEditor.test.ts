// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { editorFontSize, editorPlacement, editorTextColors, loadEditorHtml, panToShow, readEditorMarkdown } from './InlineEditor';
import { renderNodeMarkdown } from './markdown';
import type { MindMapNode } from '../document/records';

const withSize = (fontSize: unknown) => ({ style: { fontSize } }) as unknown as MindMapNode;

describe('editor box', () => {
  it.each([
    // stored size, is root, expected drawing size
    [null, true, 20],
    [null, false, 14],
    [0, true, 20],
    [18, false, 18],
    [11, true, 11],
    // sizes the drawing does not use fall back as there
    [-4, false, 14],
    [true, false, 14],
    ['16', false, 16],
  ])('font size for stored %s (root %s) is %s', (size, isRoot, out) => {
    expect(editorFontSize(withSize(size), isRoot)).toBe(out);
  });

  it('sits over the node at the current zoom and pan', () => {
    expect(editorPlacement({ x: 230, y: -26, w: 160, h: 42 }, { zoom: 2, panX: 600, panY: 400 }, 14)).toEqual({
      left: 600 + 460 - 160, top: 400 - 52 - 42, width: 320, minHeight: 84, fontSize: 28,
    });
  });

  it.each([
    // box (left, top, width, height) in an 800 x 600 view with a 40 px margin, expected pan from (10, 20)
    ['inside', [100, 100, 160, 42], null],
    ['past the right edge', [900, 100, 160, 42], { x: 10 - 300, y: 20 }],
    ['above the top', [100, -500, 160, 42], { x: 10, y: 20 + 540 }],
    ['past both lower edges', [700, 580, 160, 42], { x: 10 - 100, y: 20 - 62 }],
    ['wider than the view', [-2000, 100, 900, 42], { x: 10 + 2040, y: 20 }],
  ] as const)('a box %s is panned into view', (_, [left, top, width, height], pan) => {
    expect(panToShow({ left, top, width, height }, { zoom: 1, panX: 10, panY: 20 }, 800, 600)).toEqual(pan);
  });

  it('offers nine colours in three rows, the fifth being #44aaff', () => {
    expect(editorTextColors).toHaveLength(9);
    expect(editorTextColors[4]).toBe('#44aaff');
  });
});

describe('loading the box', () => {
  it('drops the line feeds between rendered blocks but keeps those of code blocks', () => {
    const box = document.createElement('div');
    loadEditorHtml(box, '<p>a<br>b</p>\n<ul>\n<li>x</li>\n</ul>\n<pre><code>one\ntwo\n</code></pre>\n');
    expect(box.innerHTML).toBe('<p>a<br>b</p><ul><li>x</li></ul><pre><code>one\ntwo\n</code></pre>');
  });

  it.each([
    '## Plan\n- buy **milk** <span style="color:#44aaff">now</span>',
    '**bold** and *it* and ~~gone~~ and <u>under</u>',
    'line one\nline two',
    '> quoted',
    '```\nlet a = 1;\n```',
    'press &lt;Enter> & more',
    'R&D, Tom & Jerry, a < b > c',
    '[site](https://example.org/)',
  ])('an unchanged edit of %j stores the same text', (text) => {
    const box = document.createElement('div');
    loadEditorHtml(box, renderNodeMarkdown(text));
    expect(readEditorMarkdown(box)).toBe(text.replace('color:#44aaff', 'color:rgb(68, 170, 255)'));
  });
});
