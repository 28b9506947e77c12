// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { htmlToMarkdown, wrapInline } from './htmlToMarkdown';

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
