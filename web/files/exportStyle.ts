// The look an exported drawing carries with it: the page's style rules that can apply to the drawing,
// the theme variables they read and the fonts they name, embedded, in one style element at the head of
// the SVG. An SVG file and the rasterised PNG then show what the screen shows (hover-only controls
// hidden, lines at their opacity, node text in its font). The rules are read from the page once (again
// only when a style sheet is added) and the fonts fetched and encoded once per set of families.

/** One style rule of the page, the classes each of its selectors names, and the fonts it sets. */
interface PageRule { text: string; selectors: string[][]; fonts: string }

/** The selectors of a list, split at the commas outside brackets. */
function selectorsOf(list: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (c === ',' && depth === 0) {
      out.push(list.slice(start, i));
      start = i + 1;
    }
  }
  out.push(list.slice(start));
  return out;
}

let pageRules: { sheets: number; rules: PageRule[] } | null = null;

function readPageRules(): PageRule[] {
  const sheets = document.styleSheets;
  if (pageRules && pageRules.sheets === sheets.length) return pageRules.rules;
  const rules: PageRule[] = [];
  for (const sheet of Array.from(sheets)) {
    let list: CSSRuleList;
    try {
      list = sheet.cssRules;
    } catch {
      continue; // a sheet of another origin cannot be read
    }
    // Top-level style rules only: media rules answer to the window, not to a picture; animations are left
    // at rest; font faces are embedded apart.
    for (const rule of Array.from(list)) {
      if (!(rule instanceof CSSStyleRule)) continue;
      const selectors = selectorsOf(rule.selectorText)
        .map((sel) => Array.from(sel.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g), (m) => m[1]));
      rules.push({ text: rule.cssText, selectors, fonts: rule.style.getPropertyValue('font-family') });
    }
  }
  pageRules = { sheets: sheets.length, rules };
  return rules;
}

/** The rules that can apply inside the drawing: those with a selector all of whose classes it uses (or none). */
function rulesFor(svg: SVGSVGElement): PageRule[] {
  const used = new Set<string>(Array.from(svg.classList));
  for (const el of svg.querySelectorAll('[class]')) for (const c of Array.from(el.classList)) used.add(c);
  return readPageRules().filter((r) => r.selectors.some((classes) => classes.every((c) => used.has(c))));
}

// Font-face rules with their files as data URLs, per list of families.
const fontFaces = new Map<string, Promise<string>>();

/**
 * The font faces of the page for these families, embedded, by the rasteriser's own font embedding;
 * fetched once per list. A failure is not kept, so the next export tries again.
 */
function embeddedFonts(families: string): Promise<string> {
  let faces = fontFaces.get(families);
  if (!faces) {
    faces = import('html-to-image').then(({ getFontEmbedCSS }) => {
      // It embeds the faces of the families an HTML element of the page uses.
      const probe = document.createElement('div');
      probe.style.fontFamily = families;
      return getFontEmbedCSS(probe);
    });
    faces.catch(() => fontFaces.delete(families));
    fontFaces.set(families, faces);
  }
  return faces;
}

/** The code points of the ranges of a `unicode-range` value ("U+0000-00FF, U+0131, U+4??"). */
function inRanges(ranges: string, codePoint: number): boolean {
  return ranges.split(',').some((part) => {
    const m = /U\+([0-9a-f?]+)(?:-([0-9a-f]+))?/i.exec(part.trim());
    if (!m) return false;
    const low = parseInt(m[1].replace(/\?/g, '0'), 16);
    const high = m[2] ? parseInt(m[2], 16) : parseInt(m[1].replace(/\?/g, 'f'), 16);
    return codePoint >= low && codePoint <= high;
  });
}

/** The font faces among `faces` (font-face rules) that hold a character of `text`: the others are never used. */
function facesFor(faces: string, text: string): string {
  const codePoints = new Set<number>();
  for (const ch of text) codePoints.add(ch.codePointAt(0)!);
  return faces.split(/(?=@font-face)/).filter((face) => {
    const ranges = /unicode-range:\s*([^;}]+)/.exec(face)?.[1];
    if (!ranges) return true;
    for (const c of codePoints) if (inRanges(ranges, c)) return true;
    return false;
  }).join('');
}

/** Puts the style element at the head of the drawing, with the theme's values of the variables the rules read. */
export async function styleDrawing(svg: SVGSVGElement): Promise<void> {
  const rules = rulesFor(svg);
  const text = rules.map((r) => r.text).join('\n');
  const page = getComputedStyle(document.documentElement);
  const variables = new Map<string, string>();
  for (const [, name] of text.matchAll(/var\(\s*(--[\w-]+)/g)) {
    const value = page.getPropertyValue(name).trim();
    if (value) variables.set(name, value);
  }
  const theme = `.canvas-svg { ${[...variables].map(([name, value]) => `${name}: ${value};`).join(' ')} }`;
  // The families the rules name, with the theme's values in place of variables.
  const families = new Set<string>();
  for (const r of rules) {
    if (!r.fonts) continue;
    const resolved = r.fonts.replace(/var\(\s*(--[\w-]+)\s*(?:,([^)]*))?\)/g,
      (_, name: string, fallback?: string) => page.getPropertyValue(name).trim() || (fallback ?? ''));
    for (const f of resolved.split(',')) if (f.trim()) families.add(f.trim());
  }
  const fonts = facesFor(await embeddedFonts([...families].sort().join(', ')), svg.textContent ?? '');
  const style = document.createElementNS('http://www.w3.org/2000/svg', 'style');
  // The theme's values come last, over the defaults of the page's own root rule.
  style.textContent = `${fonts}\n${text}\n${theme}`;
  svg.insertBefore(style, svg.firstChild);
}
