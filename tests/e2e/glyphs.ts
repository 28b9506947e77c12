// A page-side check that text draws real glyphs, for the browser and the desktop tests.

/** For each element, whether its text draws in its own font stack as something other than the box of a
 *  missing glyph, which is what a code point that no font has draws. Runs in the page. */
export async function drawsOwnGlyphs(els: Element[]): Promise<boolean[]> {
  const picture = (font: string, text: string) => {
    const c = document.createElement('canvas');
    c.width = c.height = 48;
    const g = c.getContext('2d')!;
    g.font = font;
    g.textBaseline = 'middle';
    g.fillText(text, 8, 24);
    return c.toDataURL();
  };
  const answers: boolean[] = [];
  for (const el of els) {
    const css = getComputedStyle(el);
    const font = `${css.fontSize} ${css.fontFamily}`;
    await document.fonts.load(font, el.textContent!);
    answers.push(picture(font, el.textContent!) !== picture(font, '\u{10FFFD}'));
  }
  return answers;
}
