// @vitest-environment jsdom
import { describe, expect, test } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { NodeView, type NodeViewProps } from './NodeView';
import { testNode } from '../../tests/support/testNodes';
import { measureNode } from './layout';
import { markerTable, resolveNodeStyle, shapeGeometry } from './nodeStyle';
import type { MindMapNode, NodeStyle } from '../document/records';

function draw(node: MindMapNode, extra: Partial<NodeViewProps> = {}, depth = 1): SVGGElement {
  const size = measureNode(node, depth, {});
  const html = renderToStaticMarkup(
    <svg xmlns="http://www.w3.org/2000/svg">
      <NodeView node={node} pos={{ x: 10, y: 20, ...size }} depth={depth} isSelected={false} isEditing={false} {...extra} />
    </svg>,
  );
  const host = document.createElement('div');
  host.innerHTML = html;
  return host.querySelector('g.mind-map-node') as SVGGElement;
}

const style = (s: Partial<NodeStyle>): NodeStyle => ({ backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null, ...s });

describe('resolved style', () => {
  test('empty text shows "Topic" in the root defaults', () => {
    const g = draw(testNode(''), {}, 0);
    const shape = g.querySelector('.node-shape')!;
    expect(shape.getAttribute('fill')).toBe('#ffffff');
    expect(shape.getAttribute('stroke')).toBe('#ffffff');
    const body = g.querySelector('.node-markdown-body') as HTMLElement;
    expect(body.textContent!.trim()).toBe('Topic');
    expect(body.style.color).toMatch(/#0a0a0a|rgb\(10, 10, 10\)/);
    expect(body.style.fontSize).toBe('20px');
    expect(body.style.fontVariationSettings).toContain('600');
  });

  test('text too small to read is a bar per wrapped line in the text colour, centred, and no text block', () => {
    // 60 characters at 14 px wrap into two lines of 44 and 16 characters in a 420-wide node
    const g = draw(testNode('x'.repeat(60), { style: style({ textColor: '#ff8800' }) }), { lowDetail: true });
    expect(g.querySelector('.node-fo-content')).toBeNull();
    const bars = g.querySelector('.node-text-bars')!;
    expect(bars.getAttribute('fill')).toBe('#ff8800');
    const widths = Array.from(bars.querySelectorAll('rect'), (r) => Number(r.getAttribute('width')));
    expect(widths[0]).toBeCloseTo(44 * 14 * 0.62, 9);
    expect(widths[1]).toBeCloseTo(16 * 14 * 0.62, 9);
    const xs = Array.from(bars.querySelectorAll('rect'), (r) => Number(r.getAttribute('x')) + Number(r.getAttribute('width')) / 2);
    expect(xs).toEqual([0, 0]);
    expect(draw(testNode('x'), { lowDetail: true, isEditing: true }).querySelector('.node-text-bars')).toBeNull();
  });

  test('while editing no text is drawn', () => {
    expect(draw(testNode('x'), { isEditing: true }).querySelector('.node-fo-content')).toBeNull();
  });

  test('overlay wins when set and not empty; empty falls back to the stored style', () => {
    const node = testNode('x', { style: style({ backgroundColor: '#123456', borderColor: '#222222' }) });
    expect(resolveNodeStyle(node, 1, { 'style.borderColor': '#44ff88', 'style.backgroundColor': '' })).toMatchObject({
      borderColor: '#44ff88', background: '#123456', textColor: '#e0e0e0', fontSize: 14,
    });
    expect(node.style.borderColor).toBe('#222222');
    expect(resolveNodeStyle(node, 1, { 'style.fontSize': '16px' }).fontSize).toBe(14);
    expect(resolveNodeStyle(node, 1, { 'style.fontSize': '18' }).fontSize).toBe(18);
    expect(resolveNodeStyle({ ...node, style: undefined } as never, 0).background).toBe('#ffffff');
  });

  test('bold text carries the font weight 700 setting', () => {
    const g = draw(testNode('**big** and *small*'));
    const p = g.querySelector('.node-markdown-body p')!;
    expect(p.querySelector('strong')!.getAttribute('style')).toContain("'wght' 700");
    expect(p.querySelector('em')).not.toBeNull();
  });
});

describe('shapes', () => {
  test.each([
    ['rounded-rect', 'rect', { rx: '8' }],
    ['rect', 'rect', { rx: '2' }],
    ['capsule', 'rect', { rx: '21' }],
    ['ellipse', 'ellipse', { rx: '80', ry: '21' }],
    ['diamond', 'polygon', { points: '0,-21 80,0 0,21 -80,0' }],
    ['hexagon', 'rect', { rx: '8' }],
  ])('%s', (shape, element, attrs) => {
    const g = draw(testNode('x', { style: style({ shape }) }));
    const el = g.querySelector('.node-shape')!;
    expect(el.tagName.toLowerCase()).toBe(element);
    for (const [k, v] of Object.entries(attrs)) expect(el.getAttribute(k)).toBe(v);
  });

  test('shapeGeometry centres the box on the node', () => {
    expect(shapeGeometry('rect', 200, 60)).toEqual({ element: 'rect', x: -100, y: -30, width: 200, height: 60, rx: 2 });
  });
});

describe('markers, halo and progress', () => {
  test('five markers sit in one centred row and push the text down', () => {
    const g = draw(testNode('', { markers: ['star', 'flag', 'heart', 'check', 'cross'] }));
    const icons = Array.from(g.querySelectorAll('.node-marker'));
    expect(icons.map((t) => t.textContent)).toEqual(['★', '⚑', '♥', '✓', '✗']);
    expect(icons.map((t) => Number(t.getAttribute('x')))).toEqual([-44, -22, 0, 22, 44]);
    const H = 42 + 26;
    expect(Number(icons[0].getAttribute('y'))).toBe(-H / 2 + 15);
    const fo = g.querySelector('.node-fo-content')!;
    expect(Number(fo.getAttribute('y'))).toBe(-H / 2 + 28);
    expect(Number(fo.getAttribute('height'))).toBe(H - 26 - 4);
  });

  test('an unknown marker draws "?" in #666 and makes no halo', () => {
    const g = draw(testNode('x', { markers: ['nope'], style: style({ borderColor: '#ff0000' }) }));
    const icon = g.querySelector('.node-marker')!;
    expect([icon.textContent, icon.getAttribute('fill')]).toEqual(['?', '#666']);
    expect(g.querySelectorAll('.node-body > rect')).toHaveLength(1);
    expect(g.querySelector('.node-shape')!.getAttribute('stroke-width')).toBe('1');
  });

  test('a border colour with a known marker draws the halo under the shape', () => {
    const g = draw(testNode('x', { markers: ['star'], style: style({ borderColor: '#ff0000' }) }));
    const [halo, shape] = Array.from(g.querySelectorAll('.node-body > rect'));
    expect(halo.getAttribute('stroke-width')).toBe('6');
    expect(halo.getAttribute('opacity')).toBe('0.2');
    expect(halo.getAttribute('fill')).toBe('none');
    expect(shape.getAttribute('stroke-width')).toBe('2');
  });

  test('selected nodes get a white 2.5 outline', () => {
    const shape = draw(testNode('x'), { isSelected: true }).querySelector('.node-shape')!;
    expect(shape.getAttribute('stroke')).toBe('#ffffff');
    expect(shape.getAttribute('stroke-width')).toBe('2.5');
    expect(draw(testNode('x'), { isSelected: true }).getAttribute('class')).toBe('mind-map-node node-selected');
  });

  test.each([
    [100, true, '#44ff88', '100%', 1],
    [49.6, true, '#ffaa22', '50%', 0.496],
    [50, true, '#44aaff', '50%', 0.5],
    [150, true, '#44ff88', '150%', 1.5],
    [30, false, '#ffaa22', null, 0.3],
    ['abc', true, '#ffaa22', '0%', 0],
  ])('progress %s (label %s)', (value, label, colour, text, ratio) => {
    const node = testNode('x', { progress: value as number, progressLabel: label ? undefined : false });
    const g = draw(node);
    const [track, fill] = Array.from(g.querySelectorAll('.node-progress-bar rect'));
    const trackW = 160 - 16 - (label ? 28 : 0);
    expect(Number(track.getAttribute('width'))).toBe(trackW);
    expect(Number(fill.getAttribute('width'))).toBeCloseTo(trackW * ratio, 9);
    expect(fill.getAttribute('fill')).toBe(colour);
    expect(g.querySelector('.node-progress-bar text')?.textContent ?? null).toBe(text);
  });
});

describe('badges and the collapse button', () => {
  const click = { id: 'a1', name: 'x', enabled: true, trigger: { type: 'onClick' as const }, script: [] };

  test('eleven comments show 9+ and push the action badge 18 to the right', () => {
    const g = draw(testNode('x', { actions: [click] }), { commentCount: 11 });
    expect(g.querySelector('.comment-badge text')!.textContent).toBe('9+');
    expect(g.querySelector('.comment-badge')!.getAttribute('transform')).toBe('translate(-74, -27)');
    expect(g.querySelector('.action-badge')!.getAttribute('transform')).toBe('translate(-56, -27)');
    const alone = draw(testNode('x', { actions: [click] }));
    expect(alone.querySelector('.action-badge')!.getAttribute('transform')).toBe('translate(-74, -27)');
  });

  test('disabled or non-click actions show no action badge', () => {
    expect(draw(testNode('x', { actions: [{ ...click, enabled: false }] })).querySelector('.action-badge')).toBeNull();
    expect(draw(testNode('x', { actions: [{ ...click, trigger: { type: 'onInterval', interval: 5 } }] })).querySelector('.action-badge')).toBeNull();
  });

  test('the lock indicator shows the first letter and a title', () => {
    const g = draw(testNode('x'), { lockedBy: { userName: 'dana', color: '#f0f' } });
    expect(g.querySelector('.lock-indicator text')!.textContent).toBe('D');
    expect(g.querySelector('.lock-indicator title')!.textContent).toBe('dana is editing');
    expect(draw(testNode('x'), { lockedBy: { userName: '', color: '#f0f' } }).querySelector('.lock-indicator text')!.textContent).toBe('?');
  });

  test('collapse button: minus when open, plus and the child count when collapsed, none on a leaf', () => {
    const kids = [testNode('a'), testNode('b'), testNode('c')];
    expect(draw(testNode('x', { children: kids })).querySelector('.node-collapse-btn text')!.textContent).toBe('\u2212');
    const closed = draw(testNode('x', { children: kids, collapsed: true }));
    expect(Array.from(closed.querySelectorAll('.node-collapse-btn text')).map((t) => t.textContent)).toEqual(['+', '3']);
    expect(draw(testNode('x')).querySelector('.node-collapse-btn')).toBeNull();
  });

  test('image node: picture and caption, or the upload placeholder', () => {
    const pic = draw(testNode('A **caption**', { type: 'image', imageUrl: 'data:image/png;base64,AAAA' }));
    expect(pic.querySelector('img.node-image')!.getAttribute('src')).toBe('data:image/png;base64,AAAA');
    expect(pic.querySelector('.node-image-caption')!.textContent).toBe('A **caption**');
    expect(pic.querySelector('input[type=file]')!.getAttribute('accept')).toBe('image/*');
    const empty = draw(testNode('', { type: 'image' }));
    expect(empty.querySelector('.node-image-caption')).toBeNull();
    expect(empty.textContent).toContain('Tap to upload');
    expect(empty.querySelector('input[type=file]')).not.toBeNull();
  });

  test('the marker table holds 22 keys in the sidebar order', () => {
    expect(Object.keys(markerTable)).toHaveLength(22);
    expect(Object.keys(markerTable).slice(0, 4)).toEqual(['priority-1', 'priority-2', 'priority-3', 'progress-0']);
  });

  test('a formula animation adds its class', () => {
    expect(draw(testNode('x'), { animation: 'pulse' }).getAttribute('class')).toBe('mind-map-node formula-anim-pulse');
  });
});

describe('values that are records, where text or a number belongs', () => {
  // Its own "toString" is no function: the engine's conversion of it throws.
  const odd = { toString: 0 } as never;

  test.each([
    ['the stored style', { style: style({ backgroundColor: odd, textColor: odd, fontSize: odd }) }, {}],
    ['the overlay', {}, { 'style.backgroundColor': odd, 'style.textColor': odd, 'style.fontSize': odd, text: odd }],
  ])('in %s draw as the formula language prints them', (_where, fields, overlay) => {
    const g = draw(testNode('x', fields), { overlay });
    expect(g.querySelector('.node-shape')!.getAttribute('fill')).toBe('[object Object]');
    const body = g.querySelector('.node-markdown-body') as HTMLElement;
    expect(body.style.fontSize).toBe('14px');
    expect(body.textContent!.trim()).toBe('text' in overlay ? '[object Object]' : 'x');
  });

  test('a record marker or progress draws without throwing', () => {
    const g = draw(testNode('x', { markers: [odd], progress: odd, style: style({ borderColor: '#f00' }) }));
    expect(g.querySelector('.node-marker')!.textContent).toBe('?');
    expect(g.querySelector('.node-progress-bar text')!.textContent).toBe('0%');
  });
});
