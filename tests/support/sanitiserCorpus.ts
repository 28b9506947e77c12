// Hostile node texts and the check that rendered HTML holds nothing outside the allow-list.
// Shared by the unit tests (jsdom) and the browser test, which draws these texts on the canvas.
import { allowedTags } from '../../web/canvas/markdown';

/** [name, node text]. Payloads that run set window.__pwned, so a browser test can see them fire. */
export const hostileCorpus: [string, string][] = [
  ['script element', 'a <script>window.__pwned = "script"</script> b'],
  ['script split over lines', '<scr\nipt>window.__pwned=1</script>'],
  ['style element', '<style>* { display: none }</style>text'],
  ['event attribute on an image', '<img src="x" onerror="window.__pwned=\'img\'">'],
  ['event attribute on a span', '<span onmouseover="window.__pwned=1" style="color:red">hover</span>'],
  ['autofocus handler', '<input autofocus onfocus="window.__pwned=\'focus\'">'],
  ['details toggle', '<details open ontoggle="window.__pwned=\'toggle\'">x</details>'],
  ['inline frame', '<iframe src="javascript:window.parent.__pwned=1"></iframe>'],
  ['inline frame srcdoc', '<iframe srcdoc="<script>parent.__pwned=1</script>"></iframe>'],
  ['object and embed', '<object data="javascript:1"></object><embed src="javascript:1">'],
  ['javascript link in Markdown', '[x](javascript:window.__pwned=1)'],
  ['javascript link, mixed case and entities', '<a href="JaVaScRiPt&#58;window.__pwned=1">x</a>'],
  ['javascript link with leading space', '<a href=" javascript:window.__pwned=1">x</a>'],
  ['data link', '[x](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)'],
  ['vbscript link', '<a href="vbscript:msgbox(1)">x</a>'],
  ['relative link', '<a href="/etc/passwd">x</a>'],
  ['image from a script address', '![x](javascript:window.__pwned=1)'],
  ['image from a data text', '<img src="data:text/html,<script>1</script>">'],
  ['image srcset', '<img src="https://example.org/a.png" srcset="javascript:1 1x">'],
  ['SVG with onload', '<svg onload="window.__pwned=\'svg\'"><circle r="5"/></svg>'],
  ['SVG script', '<svg><script>window.__pwned="svgscript"</script></svg>'],
  ['SVG animate href', '<svg><a><animate attributeName="href" to="javascript:window.__pwned=1"/><text y="10">x</text></a></svg>'],
  ['SVG foreignObject', '<svg><foreignObject><iframe src="javascript:1"></iframe></foreignObject></svg>'],
  ['MathML confusion', '<math><mtext><table><mglyph><style><img src=x onerror="window.__pwned=\'math\'">'],
  ['noscript confusion', '<noscript><p title="</noscript><img src=x onerror=window.__pwned=\'noscript\'>">'],
  ['template', '<template><img src=x onerror="window.__pwned=1"></template>'],
  ['nested and broken markup', '<p><b><i>unclosed <a href="https://ok.example/"><img src=x onerror=window.__pwned=1 <div>'],
  ['form and button', '<form action="https://evil.example/"><button formaction="javascript:1">go</button></form>'],
  ['meta refresh', '<meta http-equiv="refresh" content="0;url=javascript:window.__pwned=1">'],
  ['base href', '<base href="javascript:/">'],
  ['link stylesheet', '<link rel="stylesheet" href="https://evil.example/x.css">'],
  ['style attribute with url on a paragraph', '<p style="background:url(javascript:1)">x</p>'],
  ['id and class clobbering', '<a id="root" class="node-selected" name="cookie" href="#x">x</a>'],
  ['data and aria attributes', '<span data-x="1" aria-label="y" style="color:#fff">x</span>'],
  ['table with event cells', '| a |\n|---|\n| <td onclick="window.__pwned=1">x</td> |'],
  ['autolinked script text', '<javascript:window.__pwned=1>'],
  ['HTML comment hiding markup', '<!-- --><img src=x onerror=window.__pwned=1> <!-- -->'],
  ['CDATA trick', '<![CDATA[><img src=x onerror=window.__pwned=1>]]>'],
  ['textarea break-out', '<textarea></textarea><img src=x onerror=window.__pwned=1></textarea>'],
  ['title break-out', '<title><img src=x onerror=window.__pwned=1></title>'],
  ['video poster', '<video poster="javascript:1" onerror="window.__pwned=1"><source onerror="window.__pwned=1"></video>'],
];

const attributesOf: Record<string, string[]> = {
  a: ['href', 'title'], img: ['src', 'alt', 'title'], th: ['align'], td: ['align'], ol: ['start'],
  code: ['class'], input: ['type', 'checked', 'disabled'], span: ['style'],
};

/** Everything under root that the allow-list does not admit, as readable lines (empty when safe). */
export function checkSafeHtml(root: Element): string[] {
  const problems: string[] = [];
  for (const el of Array.from(root.querySelectorAll('*'))) {
    const tag = el.localName.toLowerCase();
    if (!allowedTags.includes(tag)) { problems.push(`element ${tag}`); continue; }
    for (const attr of Array.from(el.attributes)) {
      const name = attr.name.toLowerCase();
      if (!(attributesOf[tag] ?? []).includes(name)) { problems.push(`${tag}[${name}]`); continue; }
      const v = attr.value;
      if (name === 'href' && !/^(https?:\/\/|mailto:|#)/.test(v)) problems.push(`${tag}[href=${v}]`);
      if (name === 'src' && !/^(https?:\/\/|data:image\/)/.test(v)) problems.push(`${tag}[src=${v}]`);
      if (name === 'style' && !/^color: [^;]*$/.test(v)) problems.push(`${tag}[style=${v}]`);
      if (name === 'class' && !v.startsWith('language-')) problems.push(`${tag}[class=${v}]`);
    }
    if (tag === 'input' && (el.getAttribute('type') !== 'checkbox' || !el.hasAttribute('disabled'))) {
      problems.push('input not a disabled checkbox');
    }
  }
  return problems;
}
