// Node text: Markdown to HTML (GitHub-flavoured, hard line breaks), then an allow-list sanitiser.
// Text reaches nodes from files, the service, collaborators, formulas and scripts, so everything
// that could run or load code is dropped whatever the source.
import { Marked } from 'marked';
import createDOMPurify, { type DOMPurify, type UponSanitizeAttributeHookEvent } from 'dompurify';

const markdown = new Marked({ gfm: true, breaks: true, async: false });

export const allowedTags = [
  'p', 'br', 'strong', 'em', 'del', 's', 'code', 'pre', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr',
  'ul', 'ol', 'li', 'blockquote', 'a', 'img', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'input', 'u', 'span',
];

/** Which attribute survives on which element. */
const allowedAttributes: Record<string, string[]> = {
  a: ['href', 'title'],
  img: ['src', 'alt', 'title'],
  th: ['align'],
  td: ['align'],
  ol: ['start'],
  code: ['class'],
  input: ['type', 'checked', 'disabled'],
  span: ['style'],
};

const hrefPrefixes = ['http://', 'https://', 'mailto:', '#'];
const srcPrefixes = ['http://', 'https://', 'data:image/'];

/** The colour declaration of a style text, or null; the browser's CSS parser decides validity. */
function colourOnly(style: string, doc: Document): string | null {
  let colour: string | null = null;
  for (const declaration of style.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0) continue;
    if (declaration.slice(0, colon).trim().toLowerCase() !== 'color') continue;
    const value = declaration.slice(colon + 1).trim();
    const probe = doc.createElement('span');
    probe.style.color = value;
    colour = probe.style.color ? value : null;
  }
  return colour;
}

function checkAttribute(node: Element, data: UponSanitizeAttributeHookEvent): void {
  const tag = node.nodeName.toLowerCase();
  const name = data.attrName;
  const value = data.attrValue;
  let keep = (allowedAttributes[tag] ?? []).includes(name);
  if (keep && tag === 'a' && name === 'href') keep = hrefPrefixes.some((p) => value.startsWith(p));
  if (keep && tag === 'img' && name === 'src') keep = srcPrefixes.some((p) => value.startsWith(p));
  if (keep && tag === 'code') keep = value.startsWith('language-');
  if (keep && tag === 'span') {
    const colour = colourOnly(value, node.ownerDocument);
    keep = colour !== null;
    if (colour !== null) data.attrValue = `color: ${colour}`;
  }
  data.keepAttr = keep;
  if (!keep) data.forceKeepAttr = undefined;
}

let purifier: DOMPurify | null = null;

function getPurifier(): DOMPurify | null {
  if (purifier) return purifier;
  if (typeof window === 'undefined') return null;
  const p = createDOMPurify(window);
  if (!p.isSupported) return null;
  p.addHook('uponSanitizeAttribute', (node, data) => checkAttribute(node as Element, data));
  p.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName.toLowerCase() !== 'input') return;
    const el = node as Element;
    if ((el.getAttribute('type') ?? '').toLowerCase() !== 'checkbox') el.remove();
    else el.setAttribute('disabled', '');
  });
  // Set once, so each call does not parse the configuration again.
  p.setConfig(purifyConfig);
  purifier = p;
  return p;
}

const purifyConfig = {
  ALLOWED_TAGS: allowedTags,
  ALLOWED_ATTR: ['href', 'title', 'src', 'alt', 'align', 'start', 'class', 'type', 'checked', 'disabled', 'style'],
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  ALLOW_UNKNOWN_PROTOCOLS: false,
  KEEP_CONTENT: true,
  // Every other dropped element keeps its content; these two lose it.
  FORBID_CONTENTS: ['script', 'style'],
};

/** The source of every code span and code block in a node's text: there references and tags show as typed. */
export function codeSources(text: string): string[] {
  const found: string[] = [];
  markdown.walkTokens(markdown.lexer(text), (t) => {
    if (t.type === 'codespan' || t.type === 'code') found.push(t.raw);
  });
  return found;
}

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Words, digits, spaces and a little punctuation that Markdown gives no meaning: one paragraph of
// the text itself, which most node texts are; rendering them skips the parser and the sanitiser, as
// does the empty text of a new node.
const plainWords = /^[\p{L}\p{N}](?:[\p{L}\p{N} ,;?']*[\p{L}\p{N},;?'])?$/u;

/** Whether a text's HTML is one paragraph holding the text as it stands (nothing in it is Markdown or HTML). */
export function isPlainWords(text: string): boolean {
  return plainWords.test(text);
}

// Rendering is a pure function of the text; a large map draws many equal texts and redraws often.
const cacheLimit = 4000;
const cache = new Map<string, string>();

/** A node's Markdown text as safe HTML. */
export function renderNodeMarkdown(text: string): string {
  const source = typeof text === 'string' ? text : String(text ?? '');
  const hit = cache.get(source);
  if (hit !== undefined) return hit;
  // The sanitiser is made on the first text that needs it: the empty text of a new node and plain words
  // hold nothing to sanitise, and making it costs a few milliseconds of the first edit after opening a map.
  let html: string;
  if (source === '') html = '';
  else if (plainWords.test(source)) html = `<p>${source}</p>\n`;
  else {
    const p = getPurifier();
    // Without a DOM to sanitise in, nothing rendered may leave: show the source as plain text.
    if (!p) return escapeHtml(source);
    html = p.sanitize(markdown.parse(source) as string) as string;
  }
  if (cache.size >= cacheLimit) cache.delete(cache.keys().next().value as string);
  cache.set(source, html);
  return html;
}
