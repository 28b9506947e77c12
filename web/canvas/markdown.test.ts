// @vitest-environment jsdom
import { describe, expect, test } from 'vitest';
import { renderNodeMarkdown } from './markdown';
import { hostileCorpus, checkSafeHtml } from '../../tests/support/sanitiserCorpus';

function dom(html: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = html;
  return div;
}

describe('what Markdown and the inline editor produce survives', () => {
  test('strong and em inside one paragraph', () => {
    expect(renderNodeMarkdown('a **bold** and *it* word')).toBe('<p>a <strong>bold</strong> and <em>it</em> word</p>\n');
  });

  test('a single line feed is a line break', () => {
    expect(renderNodeMarkdown('one\ntwo')).toBe('<p>one<br>two</p>\n');
  });

  test('a done task-list item gets a disabled ticked checkbox', () => {
    const box = dom(renderNodeMarkdown('- [x] done\n- [ ] open')).querySelectorAll('input');
    expect(box).toHaveLength(2);
    expect(box[0].type).toBe('checkbox');
    expect(box[0].hasAttribute('checked')).toBe(true);
    expect(box[0].hasAttribute('disabled')).toBe(true);
    expect(box[1].hasAttribute('checked')).toBe(false);
    expect(box[1].hasAttribute('disabled')).toBe(true);
  });

  test.each([
    ['headings', '# One\n## Two\n###### Six', ['h1', 'h2', 'h6']],
    ['strikethrough', '~~gone~~', ['del']],
    ['lists with a start', '3. three\n4. four', ['ol[start="3"]', 'li']],
    ['bullets', '- a\n- b', ['ul', 'li']],
    ['quote and rule', '> quoted\n\n---', ['blockquote', 'hr']],
    ['inline code', 'use `x()`', ['code']],
    ['fenced code with a language', '```js\nlet a = 1;\n```', ['pre', 'code.language-js']],
    ['a table with alignment', '| a | b |\n|:-|-:|\n| 1 | 2 |', ['table', 'thead', 'tbody', 'tr', 'th[align="left"]', 'td[align="right"]']],
    ['an autolink', 'see https://example.org/x', ['a[href="https://example.org/x"]']],
    ['a mailto link with a title', '[mail](mailto:a@b.c "Write")', ['a[href="mailto:a@b.c"][title="Write"]']],
    ['an in-page link', '[top](#top)', ['a[href="#top"]']],
    ['an image', '![alt text](https://example.org/a.png "T")', ['img[src="https://example.org/a.png"][alt="alt text"][title="T"]']],
    ['a data image', '<img src="data:image/png;base64,AAAA">', ['img[src^="data:image/png"]']],
    ['underline', 'an <u>underlined</u> word', ['u']],
    ['a coloured span', '<span style="color:#ff4444">red</span>', ['span[style="color: #ff4444"]']],
  ])('%s', (_name, text, selectors) => {
    const root = dom(renderNodeMarkdown(text));
    for (const sel of selectors) expect(root.querySelector(sel), sel).not.toBeNull();
  });

  test('a span keeps only its colour declaration', () => {
    const html = renderNodeMarkdown('<span style="font-size: 90px; color: #44aaff; background: url(https://x/y)">x</span>');
    expect(html).toBe('<p><span style="color: #44aaff">x</span></p>\n');
  });

  test('a span without a valid colour loses its style but keeps its text', () => {
    expect(renderNodeMarkdown('<span style="color: expression(alert(1))">x</span>')).toBe('<p><span>x</span></p>\n');
    expect(renderNodeMarkdown('<span style="position:fixed">x</span>')).toBe('<p><span>x</span></p>\n');
  });

  test('code keeps only a language class', () => {
    const root = dom(renderNodeMarkdown('<code class="evil">x</code>'));
    expect(root.querySelector('code')!.hasAttribute('class')).toBe(false);
  });
});

describe('hostile input', () => {
  test.each(hostileCorpus)('%s', (_name, text) => {
    const problems = checkSafeHtml(dom(renderNodeMarkdown(text)));
    expect(problems).toEqual([]);
  });

  test('a script link keeps its text without its target', () => {
    const root = dom(renderNodeMarkdown('[click me](javascript:alert(1))'));
    const a = root.querySelector('a');
    expect(a?.textContent).toBe('click me');
    expect(a?.hasAttribute('href')).toBe(false);
  });

  test('script and style lose their content, other dropped elements keep it', () => {
    const html = renderNodeMarkdown('<div>kept <script>alert("gone")</script><style>p{}</style><font>also</font></div>');
    expect(html).toContain('kept');
    expect(html).toContain('also');
    expect(html).not.toContain('gone');
    expect(html).not.toContain('p{}');
  });

  test('only checkbox inputs survive, and always disabled', () => {
    const root = dom(renderNodeMarkdown('<input type="text" value="x"><input type="checkbox" checked onclick="x()">'));
    const inputs = root.querySelectorAll('input');
    expect(inputs).toHaveLength(1);
    expect(inputs[0].getAttribute('type')).toBe('checkbox');
    expect(inputs[0].hasAttribute('disabled')).toBe(true);
    expect(inputs[0].hasAttribute('onclick')).toBe(false);
  });

  test('text that is not a string is rendered as its text form', () => {
    expect(renderNodeMarkdown(42 as unknown as string)).toBe('<p>42</p>\n');
  });
});

describe('plain words take the short road to the same HTML', () => {
  test.each([
    '', 'Central Topic', 'Research 3', "Don't stop", 'Ünïcødé wörds, ja; nein?', 'A   spaced   text', '2024 plan', 'x', 'trailing space ', 'two  ',
  ])('%s', async (text) => {
    const { Marked } = await import('marked');
    const DOMPurify = (await import('dompurify')).default;
    const full = DOMPurify.sanitize(new Marked({ gfm: true, breaks: true, async: false }).parse(text) as string);
    expect(renderNodeMarkdown(text)).toBe(full);
  });
});
