// Turns the inline editor's HTML back into the Markdown a node stores.
// Covers the elements that the formatting bar and the node-text rendering produce.
import { codeSources } from './markdown';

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

// What a person types is stored so that the node shows it as typed and typed Markdown takes effect
// ("> note" makes a quote, "R&D" stays searchable). Two characters would vanish when the renderer reads
// the text back: an "&" that begins a character reference ("&lt;", "&#60;") turns into the character it
// names, and a "<" that opens a tag, a comment or a declaration ("press <Enter>") into HTML. They are
// escaped, except where Markdown shows them as typed anyway: inside code (an element or a span of
// typed backticks) and after a backslash that escapes them.
const markupStart = /&(?=#\d{1,7};|#[xX][\da-fA-F]{1,6};|\w+;)|<(?=[A-Za-z/!?])/g;
const privateUse = /[\uE000-\uF8FF]/g;

function escaped(typed: string): string {
  return typed === '&' ? '\\&' : '&lt;';
}

function afterEscape(md: string, at: number): boolean {
  let n = 0;
  while (at - n - 1 >= 0 && md[at - n - 1] === '\\') n++;
  return n % 2 === 1;
}

/**
 * While the Markdown is put together, each such typed character stands as a private-use character that
 * the text does not hold; once the whole text is known, Markdown's own reading of it tells which of them
 * lie in code.
 */
class TypedMarkup {
  private typed = new Map<string, string>();
  private taken: Set<string>;
  private next = 0xe000;

  constructor(text: string) {
    this.taken = new Set(text.match(privateUse));
  }

  mark(text: string): string {
    return text.replace(markupStart, (c) => {
      while (this.next <= 0xf8ff && this.taken.has(String.fromCharCode(this.next))) this.next++;
      if (this.next > 0xf8ff) return escaped(c);
      const stand = String.fromCharCode(this.next++);
      this.typed.set(stand, c);
      return stand;
    });
  }

  settle(md: string): string {
    if (this.typed.size === 0) return md;
    const inCode = new Set<string>();
    for (const code of codeSources(md)) for (const c of code) if (this.typed.has(c)) inCode.add(c);
    return md.replace(privateUse, (c, at: number) => {
      const typed = this.typed.get(c);
      if (typed === undefined) return c;
      return inCode.has(c) || afterEscape(md, at) ? typed : escaped(typed);
    });
  }
}

function colourSpan(colour: string, inner: string): string {
  return `<span style="color:${colour}">${inner}</span>`;
}

/** Markdown text of one node of a parsed HTML tree, recursively. */
export function htmlNodeToMarkdown(node: Node): string {
  const markup = new TypedMarkup(node.textContent ?? '');
  return markup.settle(convert(node, markup));
}

function convert(node: Node, markup: TypedMarkup): string {
  if (node.nodeType === TEXT_NODE) return markup.mark(node.textContent ?? '');
  if (node.nodeType !== ELEMENT_NODE) return '';
  const el = node as HTMLElement;
  let inner = '';
  for (const child of Array.from(el.childNodes)) inner += convert(child, markup);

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
