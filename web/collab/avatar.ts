// What a person's avatar shows without a picture: initials on a colour chosen from the name, so one
// person keeps one colour everywhere.

export const avatarColors = [
  '#e06c75', '#e5c07b', '#98c379', '#56b6c2', '#61afef', '#c678dd',
  '#d19a66', '#be5046', '#7ec8e3', '#c3a6ff', '#f0a6ca', '#a3d9a5',
] as const;

/**
 * h = c + s - h for each UTF-16 unit c, s being h's low 32 bits shifted left by 5 as a signed
 * 32-bit number; h itself is not cut (it grows slowly, so it stays an exact integer).
 */
export function avatarHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = text.charCodeAt(i) + ((h | 0) << 5) - h;
  return Math.abs(h);
}

export function avatarColor(text: string): string {
  return avatarColors[avatarHash(text) % avatarColors.length];
}

export function initialsOf(text: string): string {
  const words = text.trim().split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return '?';
  const first = [...words[0]][0];
  const letters = words.length > 1 ? first + [...words[words.length - 1]][0] : first;
  return letters.toUpperCase();
}
