// Turns the inline editor's HTML back into the Markdown a node stores.
// Covers the elements that the formatting bar and the node-text rendering produce.

const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

const boldWeights = new Set(['bold', '700', '800', '900']);

/** Surrounds the trimmed text with the marker, keeping the white space around it outside. */
export function wrapInline(text: string, marker: string): string {
  const trimmed = text.trim();
  if (!trimmed) return text;
  const lead = text.slice(0, text.length - text.trimStart().length);
  const trail = text.slice(text.trimEnd().length);
  return `${lead}${marker}${trimmed}${marker}${trail}`;
}

// A typed "<" that would open a tag, a comment or a declaration ("press <Enter>") would be read back
// as HTML by the renderer and vanish; only that one is escaped. Every other character is stored as
// typed, so "R&D" stays searchable and referable, "> note" makes a quote and typed Markdown takes effect.
function escapeMarkup(text: string): string {
  return text.replace(/<(?=[A-Za-z/!?])/g, '&lt;');
}

// Inside code the renderer shows entities literally, so text there is stored as typed.
function insideCode(node: Node): boolean {
  for (let p = node.parentElement; p; p = p.parentElement) {
    const tag = p.tagName.toLowerCase();
    if (tag === 'code' || tag === 'pre') return true;
  }
  return false;
}

function colourSpan(colour: string, inner: string): string {
  return `<span style="color:${colour}">${inner}</span>`;
}

/** Markdown text of one node of a parsed HTML tree, recursively. */
export function htmlNodeToMarkdown(node: Node): string {
  if (node.nodeType === TEXT_NODE) {
    const text = node.textContent ?? '';
    return insideCode(node) ? text : escapeMarkup(text);
  }
  if (node.nodeType !== ELEMENT_NODE) return '';
  const el = node as HTMLElement;
  let inner = '';
  for (const child of Array.from(el.childNodes)) inner += htmlNodeToMarkdown(child);

  const tag = el.tagName.toLowerCase();
  switch (tag) {
    case 'strong':
    case 'b':
      return wrapInline(inner, '**');
    case 'em':
    case 'i':
      return wrapInline(inner, '*');
    case 'del':
    case 's':
    case 'strike':
      return wrapInline(inner, '~~');
    case 'u':
      return `<u>${inner}</u>`;
    case 'code':
      return el.parentElement?.tagName.toLowerCase() === 'pre' ? inner : '`' + inner + '`';
    case 'pre': {
      const code = el.querySelector('code');
      // The renderer ends a code block's text with a line feed; without dropping it every edit
      // would add one more empty line to the block.
      const body = ((code ?? el).textContent ?? '').replace(/\n$/, '');
      return '\n```\n' + body + '\n```\n';
    }
    case 'h1':
    case 'h2':
    case 'h3':
    case 'h4':
    case 'h5':
    case 'h6':
      return '#'.repeat(Number(tag[1])) + ' ' + inner + '\n';
    case 'p':
    case 'div':
      return inner + '\n';
    case 'br':
      return '\n';
    case 'hr':
      return '\n---\n';
    case 'li':
      return '- ' + inner.trim() + '\n';
    case 'blockquote':
      return '> ' + inner.trim() + '\n';
    case 'a': {
      const href = el.getAttribute('href');
      return href ? `[${inner}](${href})` : inner;
    }
    case 'span': {
      const style = el.style;
      if (boldWeights.has(style.fontWeight)) return wrapInline(inner, '**');
      if (style.fontStyle === 'italic') return wrapInline(inner, '*');
      if (style.color) return colourSpan(style.color, inner);
      return inner;
    }
    case 'font': {
      const colour = el.getAttribute('color');
      return colour ? colourSpan(colour, inner) : inner;
    }
    default:
      // body, ul, ol and everything else: the children only (img gives nothing, table cells run together).
      return inner;
  }
}

/** Markdown of the editor's HTML. */
export function htmlToMarkdown(html: string): string {
  if (!html || html === '<br>') return '';
  const doc = new DOMParser().parseFromString('<body>' + html + '</body>', 'text/html');
  return htmlNodeToMarkdown(doc.body).replace(/\n{3,}/g, '\n\n').trim();
}
