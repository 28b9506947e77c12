// Which drawn elements glide to their new place and which move at once. The canvas draws a margin of
// about a screen around the view, and starting a CSS transition costs the browser time for every
// element that moves: on a large map one edit moves most of that margin, where nobody sees it glide.
// An element whose old and new places both lie outside the view therefore moves at once; every other
// change glides exactly as the style sheet says.
import { meets, type Rect } from './spatialIndex';

/** The longest transition of a node's place or an edge's course (the style sheets' smooth timing). */
export const glideMs = 400;

/** Badges, the collapse button and the selection's glow reach this far outside a node's box. */
const reach = 40;

interface Entry { inputs: readonly unknown[]; rect: Rect; jumps: boolean; at: number }

/**
 * One per drawing; asked once for each element of every render, in any order. An element's answer
 * changes only when its inputs change, so a view whose inputs stay the same is not drawn again.
 */
export class Glides {
  private entries = new Map<string, Entry>();
  private asked = new Map<string, Entry>();
  private view: Rect | null = null;
  private now = 0;

  /** Starts a render: `view` is the part of the canvas on the screen, null to let everything glide. */
  begin(view: Rect | null, now: number): void {
    this.view = view && { minX: view.minX - reach, minY: view.minY - reach, maxX: view.maxX + reach, maxY: view.maxY + reach };
    this.now = now;
    this.asked = new Map();
  }

  /**
   * Whether the element under `key`, now covering `rect`, moves at once. `inputs` are what its place
   * and colours are drawn from, compared by identity with the last render's.
   */
  jumps(key: string, rect: Rect, inputs: readonly unknown[]): boolean {
    const old = this.entries.get(key);
    let entry: Entry;
    if (old && sameInputs(old.inputs, inputs)) {
      entry = old;
    } else {
      // An element still gliding from a change moments ago keeps gliding: it may be crossing the view.
      const jumps = !!old && !!this.view && !meets(old.rect, this.view) && !meets(rect, this.view)
        && (old.jumps || this.now - old.at >= glideMs);
      entry = { inputs, rect, jumps, at: old ? this.now : -Infinity };
    }
    this.asked.set(key, entry);
    return entry.jumps;
  }

  /** Keeps the element under `key` as the last render had it: its inputs are the same, so is its answer. */
  keep(key: string): void {
    const old = this.entries.get(key);
    if (old) this.asked.set(key, old);
  }

  /** Whether a place shows on the screen, as this render counts it (with what reaches out of a box). */
  shows(rect: Rect): boolean {
    return !this.view || meets(rect, this.view);
  }

  /** Ends a render: elements not asked for are no longer drawn and are forgotten. */
  end(): void {
    this.entries = this.asked;
  }
}

function sameInputs(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
