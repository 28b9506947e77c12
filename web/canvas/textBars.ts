// Node text too small to read on the screen is drawn as a bar per line: the node keeps its shape and
// the look of its text block, without the cost of an HTML text block per node.
import { charWidthRatio, lineHeightRatio, wrappedLineLengths } from './layout';

/** Text smaller than this on the screen (CSS pixels) is drawn as bars. */
export const minLegibleTextPx = 3;

export function textIsLegible(fontSize: number, zoom: number): boolean {
  return fontSize * zoom >= minLegibleTextPx;
}

export interface TextBar { x: number; y: number; width: number; height: number }

/**
 * Bars where the lines of a text stand in a node of size W × H whose marker block is M high: centred
 * across and, as a block, down the text area, one line height apart, as long as each line's characters.
 */
export function textBars(text: string, fontSize: number, W: number, H: number, M: number): TextBar[] {
  const lineH = fontSize * lineHeightRatio;
  const charW = fontSize * charWidthRatio;
  const lines = wrappedLineLengths(text, fontSize, W);
  const areaTop = -H / 2 + M + 2;
  const areaHeight = Math.max(0, H - M - 4);
  const top = areaTop + (areaHeight - lines.length * lineH) / 2;
  const height = fontSize * 0.6;
  const bars: TextBar[] = [];
  lines.forEach((len, i) => {
    if (len === 0) return;
    const width = Math.min(len * charW, Math.max(0, W - 32));
    bars.push({ x: -width / 2, y: top + i * lineH + (lineH - height) / 2, width, height });
  });
  return bars;
}
