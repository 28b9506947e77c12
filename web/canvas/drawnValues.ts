// What the canvas draws from a node, a relationship or a formula result, converted the way the
// formula language converts values: any value, a record or a list included, gives a text or a number
// without calling the value's own methods, so a record holding a key such as "toString" never throws
// while a map is drawn.
import { toNumber, toText } from '../formulas/values';

/** Set and not empty, zero or false: the test by which an overlay or a stored style value counts. */
export function isSet(value: unknown): boolean {
  return value !== undefined && value !== null && value !== '' && value !== 0 && value !== false;
}

/** The text form of any value ("[object Object]" for a record). */
export function drawnText(value: unknown): string {
  return toText(value);
}

/** A colour (or other style text) when the value is set, else null. */
export function drawnStyleText(value: unknown): string | null {
  return isSet(value) ? toText(value) : null;
}

/** The number a value reads as; NaN for a record or a text that is no number. */
export function drawnNumber(value: unknown): number {
  return toNumber(value);
}

/** A font size to draw with: a finite positive number, or a text that reads as one; else null (the default). */
export function drawnFontSize(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}
