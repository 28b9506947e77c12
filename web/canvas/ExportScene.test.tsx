// @vitest-environment jsdom
import { expect, test } from 'vitest';
import { createDocumentStore } from '../app/documentStore';
import { createViewStore } from './viewStore';
import { drawForExport } from './ExportScene';
import { testNode } from '../../tests/support/testNodes';

test('a drawing shows the map as it is when drawn, and drawings made at once are apart', () => {
  const doc = createDocumentStore();
  const view = createViewStore();
  const mapWith = (text: string) => testNode('Central', { id: 'root', children: [testNode(text, { id: text })] });
  doc.setState({ root: mapWith('First'), formulaResults: {} });
  const first = drawForExport(doc, view, 800, 600);
  expect(first.svg.textContent).toContain('First');
  first.dispose();

  doc.setState({ root: mapWith('Second') });
  const second = drawForExport(doc, view, 800, 600);
  const third = drawForExport(doc, view, 800, 600);
  expect(third.svg).not.toBe(second.svg);
  for (const drawing of [second, third]) {
    expect(drawing.svg.textContent).toContain('Second');
    expect(drawing.svg.textContent).not.toContain('First');
  }
  second.dispose();
  expect(third.svg.textContent).toContain('Second');
  third.dispose();
});
