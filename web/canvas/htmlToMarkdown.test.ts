// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { htmlToMarkdown, wrapInline } from './htmlToMarkdown';
import { renderNodeMarkdown } from './markdown';

describe('wrapInline', () => {
  it.each([
    ['word', '**', '**word**'],
    [' word ', '**', ' **word** '],
    ['  two words\u00a0', '*', '  *two words*\u00a0'],
    ['   ', '**', '   '],
    ['', '~~', ''],
  ])('%j with %s gives %j', (text, marker, out) => {
    expect(wrapInline(text, marker)).toBe(out);
  });
});

describe('htmlToMarkdown', () => {
  it.each([
    ['', ''],
    ['<br>', ''],
    ['plain', 'plain'],
    ['<b>bold</b> and <i>it</i>', '**bold** and *it*'],
    ['<strong>a</strong><em>b</em><del>c</del><s>d</s><strike>e</strike>', '**a***b*~~c~~~~d~~~~e~~'],
    ['a<b> word </b>b', 'a **word** b'],
    ['<u>under</u>', '<u>under</u>'],
    ['<code>x = 1</code>', '`x = 1`'],
    ['<pre><code>let a;\nlet b;</code></pre>', '```\nlet a;\nlet b;\n```'],
    ['<pre>raw</pre>', '```\nraw\n```'],
    ['<h1>One</h1><h2>Two</h2><h6>Six</h6>', '# One\n## Two\n###### Six'],
    ['<p>first</p><p>second</p>', 'first\nsecond'],
    ['line<br>break', 'line\nbreak'],
    ['a<hr>b', 'a\n---\nb'],
    ['<ul><li> one </li><li>two</li></ul>', '- one\n- two'],
    ['<ol><li>one</li><li>two</li></ol>', '- one\n- two'],
    ['<blockquote> quoted </blockquote>', '> quoted'],
    ['<a href="https://x.org/">site</a>', '[site](https://x.org/)'],
    ['<a>bare</a>', 'bare'],
    ['<span style="font-weight: bold">b</span>', '**b**'],
    ['<span style="font-weight: 800">b</span>', '**b**'],
    ['<span style="font-weight: 600">b</span>', 'b'],
    ['<span style="font-style: italic">i</span>', '*i*'],
    ['<span style="font-weight: 700; color: red">b</span>', '**b**'],
    ['<span style="color: red">r</span>', '<span style="color:red">r</span>'],
    ['<font color="#44aaff">blue</font>', '<span style="color:#44aaff">blue</span>'],
    ['<font>plain</font>', 'plain'],
    ['<div>one</div><div>two</div>', 'one\ntwo'],
    ['<img src="x.png">caption', 'caption'],
    ['<table><tr><td>a</td><td>b</td></tr></table>', 'ab'],
    ['<!-- note -->text', 'text'],
    ['<p>a</p><p><br></p><p><br></p><p><br></p><p>b</p>', 'a\n\nb'],
    ['  <p> padded </p>  ', 'padded'],
  ])('%j gives %j', (html, md) => {
    expect(htmlToMarkdown(html)).toBe(md);
  });

  it('keeps Markdown characters typed as text', () => {
    expect(htmlToMarkdown('2*3*4 and _x_ # not')).toBe('2*3*4 and _x_ # not');
  });

  it.each([
    ['press &lt;Enter&gt;', 'press &lt;Enter>'],
    ['a &lt;/div&gt; &lt;!-- x --&gt; &lt;?php', 'a &lt;/div> &lt;!-- x --> &lt;?php'],
    ['R&amp;D', 'R&D'],
    ['Tom &amp; Jerry', 'Tom & Jerry'],
    ['&gt; note', '> note'],
    ['a &lt; b, &lt;3, x&lt;&lt;2, &lt; &lt;', 'a < b, <3, x<<2, < <'],
  ])('escapes only a "<" that opens a tag: %j gives %j', (html, md) => {
    expect(htmlToMarkdown(html)).toBe(md);
  });

  it('keeps a code block the same size across edits', () => {
    expect(htmlToMarkdown('<pre><code>one\ntwo\n</code></pre>')).toBe('```\none\ntwo\n```');
  });

  it('stores text inside code as typed', () => {
    expect(htmlToMarkdown('<code>a &lt; b</code>')).toBe('`a < b`');
    expect(htmlToMarkdown('<pre><code>if (a &lt; b &amp;&amp; c)</code></pre>')).toBe('```\nif (a < b && c)\n```');
  });
});

/** The editor box's HTML after a person typed the text (the browser escapes it). */
function typedHtml(typed: string): string {
  return typed.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** What the node shows of a stored text. */
function shown(md: string): string {
  const div = document.createElement('div');
  div.innerHTML = renderNodeMarkdown(md);
  return (div.textContent ?? '').trim();
}

describe('typed text is kept as typed', () => {
  it.each([
    ['5 &lt; 7 and 3 &amp; 4', '5 \\&lt; 7 and 3 \\&amp; 4', '5 &lt; 7 and 3 &amp; 4'],
    ['&#60; &#x3C; &copy; &nbsp;', '\\&#60; \\&#x3C; \\&copy; \\&nbsp;', '&#60; &#x3C; &copy; &nbsp;'],
    ['R&D, AT&T, &c and &copy', 'R&D, AT&T, &c and &copy', 'R&D, AT&T, &c and &copy'],
    ['press <Enter> or </p>', 'press &lt;Enter> or &lt;/p>', 'press <Enter> or </p>'],
    ['use `&lt;br&gt;` or `<br>`', 'use `&lt;br&gt;` or `<br>`', 'use &lt;br&gt; or <br>'],
    ['**&amp;** and [&lt;](https://x.org/)', '**\\&amp;** and [\\&lt;](https://x.org/)', '&amp; and &lt;'],
    ['> &lt; quoted', '> \\&lt; quoted', '&lt; quoted'],
  ])('%j is stored as %j and shows %j', (typed, stored, shows) => {
    const md = htmlToMarkdown(typedHtml(typed));
    expect(md).toBe(stored);
    expect(shown(md)).toBe(shows);
    // opened in the editor again, the box holds what the node shows, and storing it changes nothing seen
    expect(shown(htmlToMarkdown(renderNodeMarkdown(md)))).toBe(shows);
  });

  // A typed backslash escapes the next punctuation, as Markdown does everywhere; after an escaped
  // backslash they are escaped again.
  it.each([
    ['\\&lt; and \\<b>', '\\&lt; and \\<b>', '&lt; and <b>'],
    ['\\\\&lt; and \\\\<b>', '\\\\\\&lt; and \\\\&lt;b>', '\\&lt; and \\<b>'],
  ])('%j after backslashes is stored as %j and shows %j', (typed, stored, shows) => {
    const md = htmlToMarkdown(typedHtml(typed));
    expect(md).toBe(stored);
    expect(shown(md)).toBe(shows);
  });

  it('formatted and coded text keeps its references as typed', () => {
    expect(htmlToMarkdown('<b>x &amp;amp; y</b> <code>a &amp;lt; b</code>')).toBe('**x \\&amp; y** `a &lt; b`');
    expect(htmlToMarkdown('<pre><code>&amp;lt;</code></pre>')).toBe('```\n&lt;\n```');
  });

  it.each([
    '5 &lt; 7 and R&amp;D', '&copy; 2024 &#x2192; next', 'a &lt;b&gt; tag', 'see `&lt;`', '&amp;lt; written out',
  ])('a stored text %j, edited without a change, shows what it showed', (stored) => {
    expect(shown(htmlToMarkdown(renderNodeMarkdown(stored)))).toBe(shown(stored));
  });
});
